#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velka::platform {

class App;

// The scripts given to every web view, in injection order: the shell flag and the bridge
// object, the transport with the invocation key, the metadata (still naming no window), the
// main bridge script, then each facility's page script in the order the shell holds them.
// The transport comes from the template given, or the shell's own when it is empty.
std::vector<std::string> compose_page_scripts(App const&, std::string_view transport_template = {});

// The scripts of one window: the composed list with the metadata naming that window and its
// web view.
std::vector<std::string> window_page_scripts(std::vector<std::string> scripts, std::string_view window_label,
    std::string_view webview_label);


}
