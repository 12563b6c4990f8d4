#pragma once

#include "platform/facility.h"

namespace velka::bridge {

// The "process" facility: the host commands `exit` (with an optional "code") and `restart`.
platform::Facility process_facility();

}
