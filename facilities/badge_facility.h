#pragma once

#include "platform/app_badge.h"
#include "platform/facility.h"

namespace velka::facilities {

// Whether a new badge tells of more than the one before: a flag counts as one, nothing as zero.
bool badge_rises(platform::Badge const& before, platform::Badge const& after);

// The "badge" facility: the page script that gives pages the standard Badging API and the one
// host command behind it, which shows the badge on the program's icon for the rest of the run.
platform::Facility badge_facility();

}
