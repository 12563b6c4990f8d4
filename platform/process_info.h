#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velka::platform {

// The full path of the running executable; nothing when the system cannot tell.
std::optional<std::filesystem::path> executable_path();

// The program's command line as it was started, the program's own path first, in UTF-8.
std::vector<std::string> command_line_arguments();

}
