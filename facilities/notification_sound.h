#pragma once

#include <optional>
#include <string>

namespace velka::facilities {

// The sound-theme name for a notification's "sound", compared exactly; none for a silent
// notification (no sound, or a name that the table does not know).
std::optional<std::string> sound_theme_name(std::optional<std::string> const& sound);

}
