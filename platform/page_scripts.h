#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velka::platform {

class App;

// The scripts given to every web view, in injection order: the shell flag and the bridge
// object, the transport with the invocation key, the metadata (still naming no window), the
// main bridge script, then each facility's page script in the order the shell holds them.
std::vector<std::string> compose_page_scripts(App const&);

// The scripts of one window: the composed list with the metadata naming that window and its
// web view.
std::vector<std::string> window_page_scripts(std::vector<std::string> scripts, std::string_view window_label,
    std::string_view webview_label);

// Replaces every occurrence of a placeholder in a script template.
std::string render_script(std::string script, std::string_view placeholder, std::string_view value);

// A text as a JavaScript string literal (JSON), safe to place into a script.
std::string script_string(std::string_view text);

}
