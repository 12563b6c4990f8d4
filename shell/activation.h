#pragma once

#include "platform/app.h"

#include <string>
#include <vector>

namespace velka::shell {

// Brings the main window back in front of the user: unminimize, show, then focus, each asked
// for whether or not the one before succeeded. Does nothing while there is no main window.
void activate_main_window(platform::App&);

// What the single-instance guard runs when a later launch hands over: the later launch's
// arguments and working directory have no effect.
void activate_for_later_launch(platform::App&, std::vector<std::string> const& arguments, std::string const& working_directory);

}
