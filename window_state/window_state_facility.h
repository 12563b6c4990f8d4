#pragma once

#include "platform/facility.h"
#include "window_state/window_state_keeper.h"

namespace velka::window_state {

// Keeps each window's place, size and look across runs: read from the state file while the
// application is built, restored into a window when it is created, tracked from its events
// and written back at the exit event. Commands: "save_window_state" and "restore_state".
platform::Facility window_state_facility(WindowStateSettings);

}
