#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velka::facilities {

// Whether the running executable's folder is a development build's: its last two folders are
// "target" and then "debug" or "release".
bool is_development_build(std::filesystem::path const& executable_folder);

// The application identity that a notification is attributed to: the application identifier,
// or none (the desktop's default) for a development build.
std::optional<std::string> notification_identity(std::filesystem::path const& executable_folder, std::string const& app_id);

}
