#pragma once

#include "lib/result/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velka::update::install {

// Extracts a ZIP archive held in memory into an existing folder. Every entry must pass
// check_entry_path (and a link check_link_target) and be a file, a folder or a link; the first
// entry that does not, or any damage to the archive, stops the extraction with a failure and may
// leave part of the archive written.
Result<> extract_zip(std::span<std::uint8_t const> bytes, std::filesystem::path const& folder);

// Reads the whole archive, data included, with the same checks as extract_zip, and gives the
// entry paths in archive order; nothing is written.
Result<std::vector<std::string>> list_zip(std::span<std::uint8_t const> bytes);

}
