#pragma once

#include "access/access_rules.h"
#include "lib/result/result.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velka::access::generator {

// A capability as written in access/capabilities/<identifier>.json.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local { true };
    std::vector<std::string> remote_patterns;
    // "facility:permission" or "facility:set".
    std::vector<std::string> permissions;
    // Permissions that the capability also holds in a build made with the named build option
    // (member "buildOptions": option name -> permissions).
    std::map<std::string, std::vector<std::string>> option_permissions;
};

Result<Capability> parse_capability(std::string_view json_text);

// The capability as this build holds it: its permissions, then those of each enabled build option.
Capability with_build_options(Capability, std::vector<std::string> const& enabled_options);

// A facility's permissions as written in access/permissions/<facility>.json: its command list
// (each command gets an "allow-" and a "deny-" permission, with "_" written as "-"), further
// permissions of its own (scopes), and its sets.
Result<access::FacilityPermissions> parse_facility_permissions(std::string_view json_text);

Result<std::string> read_file(std::filesystem::path const&);

}
