#pragma once

#include "access/access_rules.h"

#include <string>

namespace velka::access::generator {

// The C++ source that defines access::builtin_access_rules() with these rules.
std::string rules_source(access::ResolvedRules const&);

}
