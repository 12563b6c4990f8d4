#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velka::access {

// The text that stands for the service origin in remote address patterns until the table is
// loaded with the configured origin.
inline constexpr char const service_origin_placeholder[] = "{serviceOrigin}";

// One resolved access entry before its patterns are compiled.
struct RuleEntry {
    enum class Context {
        Local,
        Remote,
    };
    Context context { Context::Local };
    // For a remote entry, its address pattern (it may hold the service origin placeholder).
    std::string remote_pattern;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
};

using CommandRules = std::vector<std::pair<std::string, std::vector<RuleEntry>>>;

// One permission of a facility: the commands it allows and denies, and the scope values it
// carries (address patterns for the opener).
struct CataloguePermission {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    std::vector<std::string> scope_allow;
    std::vector<std::string> scope_deny;
};

struct CatalogueSet {
    std::string identifier;
    std::vector<std::string> permissions;
};

struct FacilityPermissions {
    std::string facility;
    std::vector<CataloguePermission> permissions;
    std::vector<CatalogueSet> sets;
};

// What the build step resolves from the enabled capabilities and the facilities' permission
// sets: granted and denied commands in command-name order, each with its entries in resolution
// order, and the permission catalogue of every facility.
struct ResolvedRules {
    CommandRules granted;
    CommandRules denied;
    std::vector<FacilityPermissions> catalogue;
};

// The rules of this build, generated from access/capabilities and access/permissions.
ResolvedRules const& builtin_access_rules();

}
