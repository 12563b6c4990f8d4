#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace velka::platform::linux_backend {

// Brings a web view back when its web process ends abnormally (an engine crash, an out-of-memory
// kill): it loads the start address again, without the user doing anything, or, when the process
// keeps ending, the stopped page (WebProcessRestarts decides). Window, menus, tray and everything
// else of the program are untouched. Lives as long as the web view.
void recover_from_web_process_ends(WebKitWebView*, std::string start_url, std::string stopped_url);

}
