#pragma once

#include "access/access_rules.h"
#include "access/generator/capability_files.h"
#include "lib/result/result.h"

#include <vector>

namespace velka::access::generator {

// Resolves the enabled capabilities against the facilities' permissions into the access rules:
// capabilities in identifier order; for each allowed command one local entry (when the
// capability is local) and then one entry per remote pattern; denied commands likewise. A
// permission that names no known facility, permission or set fails the build.
Result<access::ResolvedRules> resolve_capabilities(std::vector<Capability> enabled, std::vector<access::FacilityPermissions> catalogue);

}
