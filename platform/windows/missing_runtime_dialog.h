#pragma once

#include <windows.h>

#include <string>

namespace velka::platform::windows_backend {

// Tells the user that the web view runtime is missing and where to get it, and waits until the
// dialog is closed. A click on its link opens the download page in the default browser. The
// dialog has no owner: the window it is about is not shown yet, and a dialog owned by a hidden
// window has no taskbar button and can fall behind other programs' windows.
void show_missing_runtime_dialog();

enum class AfterFailedStart {
    Retry,
    Quit,
};

// Tells the user that the program (its name in the title) could not open its window, the web
// view having failed to start however often it was tried, and asks whether to try again or to
// quit. Waits until the user has chosen; closing the dialog is quitting.
AfterFailedStart ask_after_failed_start(HWND owner, std::wstring const& program_name);

}
