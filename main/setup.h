#pragma once

#include "lib/result/result.h"
#include "platform/app.h"

namespace velka::program {

// The program's set-up step, run once on the main thread when the event loop is ready: the menu
// bar, the menu command dispatcher, the tray icon, the main window and, last, the update task.
// The first creation that fails ends the step with its error.
Result<> run_setup(platform::App&);

// The part of the set-up step before the main window: the menu bar, the menu command
// dispatcher and the tray icon.
Result<> run_setup_until_main_window(platform::App&);

}
