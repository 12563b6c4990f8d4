#pragma once

#include "lib/result/result.h"
#include "platform/backend.h"

#include <memory>
#include <string>

namespace velka::platform {

// The backend of the system the program was built for. The program name becomes the class of
// its windows, which the desktop's docks and menus match; the application name is the one the system
// shows and speaks for the program where it does not take the window title (a screen reader's
// list of applications).
Result<std::unique_ptr<Backend>> create_default_backend(std::string const& program_name, std::string const& application_name);

}
