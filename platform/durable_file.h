#pragma once

#include "lib/result/result.h"

#include <filesystem>
#include <string_view>

namespace velka::platform {

// Replaces the file's content with the bytes so that a crash or a power loss at any moment
// leaves either the old content or the new one: the bytes go to a new file in the same folder,
// reach the disk, and that file is then renamed over the old one. Each backend defines it.
Result<> write_file_durably(std::filesystem::path const& path, std::string_view bytes);

}
