/*
 * Joins the enabled capabilities with the permission catalogue into lists of granted and denied
 * commands. Each capability is first turned into its rule entries, one per context; each of its
 * permission identifiers is then expanded, and copies of those entries are added under every
 * command the permission allows or denies. Ordered maps collect the result, which gives the
 * command-name order of the rules. The first identifier that cannot be expanded ends the whole
 * resolution.
 */
#include "access/generator/resolve.h"

#include <algorithm>
#include <map>

namespace velka::access::generator {

using access::CataloguePermission;
using access::FacilityPermissions;
using access::RuleEntry;

static FacilityPermissions const* find_facility(std::vector<FacilityPermissions> const& catalogue, std::string_view name)
{
    auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](auto const& facility) { return facility.facility == name; });
    return it == catalogue.end() ? nullptr : &*it;
}

static CataloguePermission const* find_permission(FacilityPermissions const& facility, std::string_view name)
{
    auto it = std::find_if(facility.permissions.begin(), facility.permissions.end(), [&](auto const& p) { return p.identifier == name; });
    return it == facility.permissions.end() ? nullptr : &*it;
}

// A permission identifier stands for one permission, or for every permission of a set.
static Result<std::vector<CataloguePermission const*>> expand(std::vector<FacilityPermissions> const& catalogue, std::string const& identifier)
{
    // For `fs:allow-read` the colon is at 2, so the facility is `fs` and the name is `allow-read`.
    auto colon = identifier.find(':');
    if (colon == std::string::npos)
        return failure("the permission `" + identifier + "` does not name a facility");
    auto const* facility = find_facility(catalogue, std::string_view(identifier).substr(0, colon));
    if (!facility)
        return failure("the permission `" + identifier + "` names an unknown facility");
    std::string_view name = std::string_view(identifier).substr(colon + 1);
    // Permissions are tried before sets, so a permission hides a set of the same name.
    if (auto const* permission = find_permission(*facility, name))
        return std::vector<CataloguePermission const*> { permission };
    auto set = std::find_if(facility->sets.begin(), facility->sets.end(), [&](auto const& s) { return s.identifier == name; });
    if (set == facility->sets.end())
        return failure("the permission `" + identifier + "` names no permission or set of its facility");
    std::vector<CataloguePermission const*> permissions;
    for (auto const& member : set->permissions) {
        // Members are looked up among the permissions of the same facility only, so a set cannot
        // contain another set.
        auto const* permission = find_permission(*facility, member);
        if (!permission)
            return failure("the set `" + identifier + "` lists the unknown permission `" + member + "`");
        permissions.push_back(permission);
    }
    return permissions;
}

// A local capability with two remote patterns gives three entries, all with the same labels; one
// that is neither local nor remote gives none.
static std::vector<RuleEntry> entries_of(Capability const& capability)
{
    std::vector<RuleEntry> entries;
    if (capability.local)
        entries.push_back(RuleEntry { RuleEntry::Context::Local, {}, capability.windows, capability.webviews });
    for (auto const& pattern : capability.remote_patterns)
        entries.push_back(RuleEntry { RuleEntry::Context::Remote, pattern, capability.windows, capability.webviews });
    return entries;
}

static void add_entries(std::map<std::string, std::vector<RuleEntry>>& map, std::string const& facility,
    std::vector<std::string> const& commands, std::vector<RuleEntry> const& entries)
{
    for (auto const& command : commands) {
        // Command `read_dir` of facility `fs` gets the key `plugin:fs|read_dir`; decide refuses
        // commands without the `plugin:` prefix. The list is created even when there are no
        // entries to add. Entries are appended without a check for duplicates, so a command
        // reached through two permissions of a capability holds them twice.
        auto& list = map["plugin:" + facility + "|" + command];
        list.insert(list.end(), entries.begin(), entries.end());
    }
}

Result<access::ResolvedRules> resolve_capabilities(std::vector<Capability> enabled, std::vector<FacilityPermissions> catalogue)
{
    // Sorting makes the order of entries independent of the order in which the capabilities were
    // named.
    std::sort(enabled.begin(), enabled.end(), [](auto const& a, auto const& b) { return a.identifier < b.identifier; });
    std::map<std::string, std::vector<RuleEntry>> granted;
    std::map<std::string, std::vector<RuleEntry>> denied;
    for (auto const& capability : enabled) {
        auto const entries = entries_of(capability);
        for (auto const& identifier : capability.permissions) {
            // Without a colon this is the whole identifier, but expand then fails before it is
            // used.
            std::string const facility = identifier.substr(0, identifier.find(':'));
            for (auto const* permission : TRY(expand(catalogue, identifier))) {
                add_entries(granted, facility, permission->allow, entries);
                add_entries(denied, facility, permission->deny, entries);
            }
        }
    }
    // The expanded pointers led into the catalogue; the maps hold copies of the texts, so the
    // catalogue can be moved out now.
    return access::ResolvedRules {
        access::CommandRules(granted.begin(), granted.end()),
        access::CommandRules(denied.begin(), denied.end()),
        std::move(catalogue),
    };
}

}
