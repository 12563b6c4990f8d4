#pragma once

#include "lib/result/result.h"
#include "platform/app.h"

namespace velka::shell {

// The program's set-up step, run once on the main thread when the event loop is ready: the menu
// bar, the menu command dispatcher, the tray icon, the main window and, last, the update task.
// The first creation that fails ends the step with its error.
Result<> run_setup(platform::App&);

}
