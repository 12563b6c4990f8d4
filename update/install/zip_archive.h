#pragma once

#include "lib/result/result.h"
#include "update/install/install_request.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velka::update::install {

// An update archive holds an installer and perhaps a few files beside it; 10000 entries leave
// room for any layout of a program's files while bounding the files an archive can make.
inline constexpr std::size_t maximum_archive_entries = 10000;

// What an archive may unpack to. A few kilobytes of compressed data can stand for gigabytes, so
// the bytes are counted as they come out, not taken from what the archive says of itself.
struct ArchiveLimits {
    // The extracted size of all entries together, and so of each one.
    std::uint64_t total_size { maximum_update_size };
    std::size_t entries { maximum_archive_entries };
};

// Extracts a ZIP archive held in memory into an existing folder. Every entry must pass
// check_entry_path (and a link check_link_target) and be a file, a folder or a link, and the
// archive must stay within the limits; the first entry that does not, or any damage to the
// archive, stops the extraction with a failure and may leave part of the archive written.
Result<> extract_zip(std::span<std::uint8_t const> bytes, std::filesystem::path const& folder, ArchiveLimits const& = {});

// Reads the whole archive, data included, with the same checks as extract_zip, and gives the
// entry paths in archive order; nothing is written.
Result<std::vector<std::string>> list_zip(std::span<std::uint8_t const> bytes, ArchiveLimits const& = {});

// Accepts the path of an archive entry only if it stays inside the folder it is extracted to and
// names nothing that Windows reserves: no absolute path, no ".." component, no device name
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension, in any case), no component ending in a
// dot or a space, and none of the characters < > : " | ? * or a control character. Both '/' and
// '\' separate components, as they do on Windows.
Result<> check_entry_path(std::string_view path);

// Accepts the target of a link stored at entry_path only if, read from the link's folder, it
// stays inside the extraction folder.
Result<> check_link_target(std::string_view entry_path, std::string_view target);

}
