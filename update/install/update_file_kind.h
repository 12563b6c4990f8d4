#pragma once

#include "lib/result/result.h"

#include <cstdint>
#include <span>

namespace velka::update::install {

// What an update file is, judged from its first bytes.
enum class UpdateFileKind {
    Zip,
    Nsis,
    Msi,
    Deb,
};

// Whether Debian packages count as installers. Only the Linux build can hand one to the system's
// package installer; elsewhere such a file is as unknown as any other.
enum class DebianPackages {
    Recognised,
    Refused,
};

#if defined(__linux__)
inline constexpr DebianPackages native_debian_packages = DebianPackages::Recognised;
#else
inline constexpr DebianPackages native_debian_packages = DebianPackages::Refused;
#endif

Result<UpdateFileKind> recognise_update_file(std::span<std::uint8_t const> bytes, DebianPackages);

}
