#pragma once

#include "platform/facility.h"

#include <vector>

namespace velka::platform {

// The platform's own facilities, initialized before the program's.
std::vector<Facility> builtin_facilities();

}
