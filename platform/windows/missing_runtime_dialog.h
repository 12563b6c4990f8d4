#pragma once

#include <windows.h>

namespace velka::platform::windows_backend {

// Tells the user that the web view runtime is missing and where to get it, and waits until the
// dialog is closed. A click on its link opens the download page in the default browser.
void show_missing_runtime_dialog(HWND owner);

}
