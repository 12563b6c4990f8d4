#pragma once

#include "config/configuration.h"
#include "platform/app.h"
#include "platform/facility.h"
#include "update/install/installer.h"
#include "update/program_facts.h"
#include "update/update_record.h"
#include "update/updater_settings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velka::update {

// Whether this run looks for updates: the build has an update key, and no store or sandbox
// updates the program by itself. The set-up step starts the update task on this answer alone.
bool updates_itself(config::Configuration const&);

// Starts the one update check of this run on the async runtime and returns at once. Only for a
// run that updates itself: the configuration's update key, endpoint and program facts are taken
// here, as the task's own copies.
void start_update_task(platform::App, config::Configuration const&);

// At the exit event: hands a pending, verified update to its installer. Returns when there is
// none, when the session is ending (an installer must not run into a logout; the next start
// checks again) or when the hand-off fails; does not return when the installer starts.
void run_exit_hook(platform::App&, platform::RunEvent const& exit);

// Starts an installer the way this system does it, through the platform: ShellExecuteW on
// Windows, the desktop's default program for a Debian package on Linux.
std::function<Result<>(install::InstallerCommand const&)> system_installer_starter(platform::App);

inline constexpr char const updater_facility_name[] = "updater";

// The update facility, registered in builds with an update key. It has no host commands that a
// page could reach: updates are the program's own business. The key itself was read with the
// configuration, so that a key that cannot be read fails the start instead of the first update.
platform::Facility updater_facility();

// The updater settings of a build with an update key.
UpdaterSettings updater_settings(config::Configuration const&);
// What the updater knows of the running program: its version and package, and the system and
// processor it was built for (from the backend and the build).
ProgramFacts program_facts(platform::App const&, config::Configuration const&);

// A verified update waiting for the end of the run: its record and the whole installer file.
struct PendingUpdate {
    UpdateRecord record;
    std::vector<std::uint8_t> bytes;
};

// The process-wide pending-update slot. Written once by the update task, emptied once by the exit
// hook; its lock is held only for the store and the take. When a holder failed while holding
// it, the slot counts as broken: stores are dropped and takes find nothing.
void store_pending_update(PendingUpdate);
std::optional<PendingUpdate> take_pending_update();

}
