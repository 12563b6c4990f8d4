#pragma once

#include "access/access_rules.h"
#include "lib/result/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velka::access::generator {

// Reads every facility's permissions from the permissions folder and the enabled capabilities
// (<identifier>.json) from the capabilities folder, applies the build options, and resolves them.
Result<access::ResolvedRules> rules_from_files(std::filesystem::path const& capabilities_folder,
    std::filesystem::path const& permissions_folder, std::vector<std::string> const& enabled_capabilities,
    std::vector<std::string> const& build_options);

}
