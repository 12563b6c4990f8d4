#pragma once

#include "platform/facility.h"

namespace velka::facilities {

// The "process" facility: the host commands `exit` (with an optional "code") and `restart`.
platform::Facility process_facility();

}
