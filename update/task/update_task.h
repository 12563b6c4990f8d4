#pragma once

#include "config/configuration.h"
#include "platform/app.h"

namespace velka::update {

// Whether this run looks for updates: the build has an update key, and no store or sandbox
// updates the program by itself. The set-up step starts the update task on this answer alone.
bool updates_itself(config::Configuration const&);

// Starts the one update check of this run on the async runtime and returns at once.
void start_update_task(platform::App);

// At the exit event: hands a pending, verified update to its installer. Returns when there is
// none, when the session is ending (an installer must not run into a logout; the next start
// checks again) or when the hand-off fails; does not return when the installer starts.
void run_exit_hook(platform::App&, platform::RunEvent const& exit);

}
