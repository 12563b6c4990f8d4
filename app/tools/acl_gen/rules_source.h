#pragma once

#include "app/access/access_rules.h"

#include <string>

namespace velka::app::acl_gen {

// The C++ source that defines access::builtin_access_rules() with these rules.
std::string rules_source(access::ResolvedRules const&);

}
