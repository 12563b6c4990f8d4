#pragma once

#include <string>
#include <string_view>

namespace velka::platform {

// Replaces every occurrence of a placeholder in a script template.
std::string render_script(std::string script, std::string_view placeholder, std::string_view value);

// A text as a JavaScript string literal (JSON), safe to place into a script.
std::string script_string(std::string_view text);

}
