#pragma once

#include "config/configuration.h"
#include "platform/app.h"
#include "platform/facility.h"
#include "update/program_facts.h"
#include "update/updater_settings.h"

namespace velka::update {

inline constexpr char const updater_facility_name[] = "updater";

// The update facility, registered in builds with an update key. It has no host commands that a
// page could reach: updates are the program's own business. The key itself was read with the
// configuration, so that a key that cannot be read fails the start instead of the first update.
platform::Facility updater_facility();

UpdaterSettings updater_settings(config::Configuration const&);
// What the updater knows of the running program: its version and package, and the system and
// processor it was built for (from the backend and the build).
ProgramFacts program_facts(platform::App const&, config::Configuration const&);

}
