/*
 * Reads the JSON files that describe capabilities and facility permissions into plain structures
 * for the resolving step. Small helpers check the shape of each member and report a failure by the
 * member's name, and the two parse functions pass on the first failure they meet. Only the shape
 * is checked here; whether a named permission exists is found out when the capabilities are
 * resolved. Build options are kept apart while parsing and are merged by a separate call.
 */
#include "access/generator/capability_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velka::access::generator {

using Json = nlohmann::json;

static Result<Json> parse_object(std::string_view text)
{
    // The last argument turns exceptions off, so broken JSON comes back as a discarded value and
    // is reported as a failure like any other.
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return failure("not a JSON object");
    return value;
}

static Result<std::string> text_member(Json const& object, char const* name)
{
    // On a value that is not an object, find gives end, so a list item of the wrong type also ends
    // in this failure.
    auto member = object.find(name);
    if (member == object.end() || !member->is_string())
        return failure(std::string("member `") + name + "` must be a text");
    return member->get<std::string>();
}

// An absent list is empty.
static Result<std::vector<std::string>> text_list(Json const& object, char const* name)
{
    auto member = object.find(name);
    if (member == object.end())
        return std::vector<std::string> {};
    // The items are checked before the conversion below, which would throw on an item that is not
    // a text.
    if (!member->is_array() || !std::all_of(member->begin(), member->end(), [](Json const& item) { return item.is_string(); }))
        return failure(std::string("member `") + name + "` must be a list of texts");
    return member->get<std::vector<std::string>>();
}

Result<Capability> parse_capability(std::string_view json_text)
{
    auto json = TRY(parse_object(json_text));
    Capability capability;
    capability.identifier = TRY(text_member(json, "identifier"));
    capability.windows = TRY(text_list(json, "windows"));
    capability.webviews = TRY(text_list(json, "webviews"));
    // Without this member the capability stays local, which is the default of the structure.
    if (auto local = json.find("local"); local != json.end()) {
        if (!local->is_boolean())
            return failure("member `local` must be a boolean");
        capability.local = local->get<bool>();
    }
    if (auto remote = json.find("remote"); remote != json.end()) {
        if (!remote->is_object())
            return failure("member `remote` must be an object");
        // A `remote` object without `urls` gives no patterns, and so no remote entries later.
        capability.remote_patterns = TRY(text_list(*remote, "urls"));
    }
    capability.permissions = TRY(text_list(json, "permissions"));
    if (auto options = json.find("buildOptions"); options != json.end()) {
        if (!options->is_object())
            return failure("member `buildOptions` must be an object");
        for (auto const& [option, permissions] : options->items()) {
            if (!permissions.is_array() || !std::all_of(permissions.begin(), permissions.end(), [](Json const& item) { return item.is_string(); }))
                return failure("build option `" + option + "` must list permissions as texts");
            // These are only stored by option name; they take effect once with_build_options adds
            // them to the permissions.
            capability.option_permissions[option] = permissions.get<std::vector<std::string>>();
        }
    }
    return capability;
}

Capability with_build_options(Capability capability, std::vector<std::string> const& enabled_options)
{
    // The map is walked in option-name order, so the result does not depend on the order of the
    // enabled options. An option enabled twice adds its permissions once, and an enabled option
    // that the capability does not mention changes nothing.
    for (auto const& [option, permissions] : capability.option_permissions) {
        if (std::find(enabled_options.begin(), enabled_options.end(), option) != enabled_options.end())
            capability.permissions.insert(capability.permissions.end(), permissions.begin(), permissions.end());
    }
    return capability;
}

static std::string kebab(std::string name)
{
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// Takes the `url` text out of each scope object; an absent list is empty, and one malformed item
// fails the whole list.
static Result<std::vector<std::string>> scope_urls(Json const& scope, char const* name)
{
    std::vector<std::string> urls;
    auto list = scope.find(name);
    if (list == scope.end())
        return urls;
    if (!list->is_array())
        return failure(std::string("scope member `") + name + "` must be a list");
    for (auto const& item : *list) {
        if (!item.is_object())
            return failure("a scope entry must be an object with a `url`");
        urls.push_back(TRY(text_member(item, "url")));
    }
    return urls;
}

Result<access::FacilityPermissions> parse_facility_permissions(std::string_view json_text)
{
    auto json = TRY(parse_object(json_text));
    access::FacilityPermissions facility;
    facility.facility = TRY(text_member(json, "facility"));
    for (auto const& command : TRY(text_list(json, "commands"))) {
        // Only the identifier is rewritten. The command `read_dir` gives the permissions
        // `allow-read-dir` and `deny-read-dir`, while their command lists keep `read_dir`, the
        // name that ends up in the rules.
        facility.permissions.push_back({ .identifier = "allow-" + kebab(command), .allow = { command } });
        facility.permissions.push_back({ .identifier = "deny-" + kebab(command), .deny = { command } });
    }
    if (auto permissions = json.find("permissions"); permissions != json.end()) {
        if (!permissions->is_array())
            return failure("member `permissions` must be a list");
        // These follow the generated permissions in the same list, and a lookup by identifier
        // takes the first match, so a generated permission wins over one written here under the
        // same name.
        for (auto const& item : *permissions) {
            access::CataloguePermission permission;
            permission.identifier = TRY(text_member(item, "identifier"));
            if (auto commands = item.find("commands"); commands != item.end()) {
                permission.allow = TRY(text_list(*commands, "allow"));
                permission.deny = TRY(text_list(*commands, "deny"));
            }
            if (auto scope = item.find("scope"); scope != item.end()) {
                permission.scope_allow = TRY(scope_urls(*scope, "allow"));
                permission.scope_deny = TRY(scope_urls(*scope, "deny"));
            }
            facility.permissions.push_back(std::move(permission));
        }
    }
    if (auto sets = json.find("sets"); sets != json.end()) {
        if (!sets->is_array())
            return failure("member `sets` must be a list");
        for (auto const& item : *sets) {
            access::CatalogueSet set;
            set.identifier = TRY(text_member(item, "identifier"));
            // The members are names within this facility, without its prefix; they are looked up
            // only when a capability uses the set.
            set.permissions = TRY(text_list(item, "permissions"));
            facility.sets.push_back(std::move(set));
        }
    }
    return facility;
}

Result<std::string> read_file(std::filesystem::path const& path)
{
    // Binary mode keeps the bytes as they are, without line-end conversion.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return failure("cannot read " + path.string());
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}
