#pragma once

#include "lib/utf8/utf8.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velka::update::install {

// How much of its interface the installer shows.
enum class InstallMode {
    Passive,
    BasicUi,
    Quiet,
};

// Whether the installer starts the program again when it is done.
enum class Relaunch {
    No,
    Yes,
};

// What the hand-off needs to know about one update; made from the update record.
struct InstallRequest {
    std::string announced_version;
    std::string product_name;
    InstallMode install_mode { InstallMode::Passive };
    // Given to the installer as they are, with no quoting added.
    std::vector<std::string> installer_args;
    // The program's own command-line arguments, without the program's path, as UTF-8.
    std::vector<std::string> program_args;
    Relaunch relaunch { Relaunch::Yes };
};

// The largest update file the program downloads, and the most an update archive may unpack to.
// The whole file stays in memory from the download until the program quits, and an archive is
// written out in full to the user's temporary folder, so this is what the update server can make
// the program take of the user's memory and disk. The program's installers are some tens of MiB;
// 512 MiB leaves room for ten times that and still fits any machine that runs the program.
inline constexpr std::uint64_t maximum_update_size = std::uint64_t(512) << 20;

// Paths cross into libarchive, the command line, the installer's start and messages as UTF-8
// text, never through the narrow code page that path::string() uses on Windows.
inline std::string utf8_text(std::filesystem::path const& path)
{
#if defined(_WIN32)
    return utf8::from_utf16_lossy(std::wstring_view(path.native()));
#else
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
#endif
}

inline std::filesystem::path path_from_utf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}
