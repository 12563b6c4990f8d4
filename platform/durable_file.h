#pragma once

#include "lib/result/result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace velka::platform {

// Replaces the file's content with the bytes so that a crash or a power loss at any moment
// leaves either the old content or the new one: the bytes go to a new file in the same folder,
// reach the disk, and that file is then renamed over the old one. What an interrupted write left
// beside the file is removed once it is old enough that no other write can still be using it.
// Each backend defines it.
Result<> write_file_durably(std::filesystem::path const& path, std::string_view bytes);

// Reads a file that such writes keep, without ever waiting on it: only a regular file of at
// most max_size bytes is read (a link is followed to what it names). A FIFO, a device, a folder,
// a file past the limit, a missing or unreadable one is an error. Each backend opens the file
// its own way; the reading is shared.
Result<std::string> read_regular_file(std::filesystem::path const& path, std::size_t max_size);

}
