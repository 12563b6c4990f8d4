#pragma once

#include "lib/result/result.h"
#include "update/install/install_request.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velka::update::install {

// The kinds of installer a program can be packaged with. The packaging step records one in the
// program; the hand-off starts the ones it recognises in an update file (NSIS, MSI, Debian).
enum class InstallerKind {
    Deb,
    Rpm,
    AppImage,
    Msi,
    Nsis,
};

std::string_view installer_kind_name(InstallerKind);
// The kind a packaging record names, or none for an empty record or one that names no kind.
std::optional<InstallerKind> installer_kind_from_name(std::string_view);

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

struct FoundInstaller {
    InstallerKind kind;
    std::filesystem::path path;
};

// Takes, among the folder's own entries in the order the file system lists them, the first whose
// extension is exactly "exe" (NSIS) or "msi" (MSI), or "deb" where Debian packages count. Entries
// of subfolders are not looked at, and an upper-case extension does not count.
Result<FoundInstaller> find_installer(std::filesystem::path const& folder, DebianPackages);

// What starting the installer runs: the file with its parameters joined into one text, both in
// UTF-8. For an MSI package the file is msiexec and the package is among the parameters.
struct InstallerCommand {
    InstallerKind kind;
    std::string file;
    std::string parameters;

    bool operator==(InstallerCommand const&) const = default;
};

// Escapes one program argument for an NSIS setup program's command line. The special characters
// are all ASCII, so walking UTF-8 bytes gives the same text as walking UTF-16 units.
std::string escape_nsis_argument(std::string_view argument);

// Escapes one program argument for the inside of msiexec's LAUNCHAPPARGS property value, where a
// doubled double quote stands for one.
std::string escape_msi_argument(std::string_view argument);

std::vector<std::string> nsis_parameters(InstallRequest const&);
std::vector<std::string> msi_parameters(std::filesystem::path const& package, InstallRequest const&);

// system_root is the value of the environment variable SYSTEMROOT, if it is set.
InstallerCommand build_installer_command(InstallerKind, std::filesystem::path const& installer, InstallRequest const&,
    std::optional<std::string> const& system_root);

}
