#pragma once

#include "access/access_rules.h"
#include "lib/result/result.h"

#include <filesystem>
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
};

Result<Capability> parse_capability(std::string_view json_text);

// A facility's permissions as written in access/permissions/<facility>.json: its command list
// (each command gets an "allow-" and a "deny-" permission, with "_" written as "-"), further
// permissions of its own (scopes), and its sets.
Result<access::FacilityPermissions> parse_facility_permissions(std::string_view json_text);

Result<std::string> read_file(std::filesystem::path const&);

}
