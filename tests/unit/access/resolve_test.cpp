/*
 * Follows capability and permission files from JSON text to the resolved rules. The two helpers
 * parse small inline documents, and resolve_capabilities then expands each capability's
 * permissions into granted and denied commands, with one entry for each context. The other tests
 * cover refused input and the scopes kept with a permission.
 */
#include "access/generator/capability_files.h"
#include "access/generator/resolve.h"

#include <gtest/gtest.h>

using namespace velka;
using namespace velka::access::generator;

// For input meant to be valid: a parse error is recorded with its message. Tests of refused input
// call the parser directly instead.
static access::FacilityPermissions facility(char const* json)
{
    auto parsed = parse_facility_permissions(json);
    EXPECT_TRUE(parsed) << parsed.error().message;
    return parsed.value();
}

static Capability capability(char const* json)
{
    auto parsed = parse_capability(json);
    EXPECT_TRUE(parsed) << parsed.error().message;
    return parsed.value();
}

TEST(ResolveCapabilities, EntriesFollowIdentifierOrderWithLocalBeforeRemote)
{
    // Only the commands and a set are declared; "allow-add" and "deny-drop" are not listed as
    // permissions but follow from the command names.
    auto notes = facility(R"({"facility": "notes", "commands": ["add", "drop"],
        "sets": [{"identifier": "default", "permissions": ["allow-add", "deny-drop"]}]})");
    // Given in reverse: resolution sorts by identifier, so "a-web" comes before "b-local".
    auto web = capability(R"({"identifier": "b-local", "windows": ["principal"], "permissions": ["notes:allow-add"]})");
    // Local access and two remote addresses give three entries for each command this capability
    // names.
    auto local = capability(R"({"identifier": "a-web", "windows": ["w*"], "webviews": ["v"], "local": true,
        "remote": {"urls": ["https://one.test/*", "https://two.test/*"]}, "permissions": ["notes:default"]})");
    auto rules = resolve_capabilities({ web, local }, { notes });
    ASSERT_TRUE(rules) << rules.error().message;

    ASSERT_EQ(rules->granted.size(), 1u);
    EXPECT_EQ(rules->granted[0].first, "plugin:notes|add");
    auto const& entries = rules->granted[0].second;
    // Three entries come from "a-web", one local and two remote in the order of its addresses, and
    // one from "b-local". The latter does not mention "local" and still gets a local entry, so
    // that is the default.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].context, access::RuleEntry::Context::Local);
    EXPECT_EQ(entries[0].windows, std::vector<std::string> { "w*" });
    EXPECT_EQ(entries[0].webviews, std::vector<std::string> { "v" });
    EXPECT_EQ(entries[1].remote_pattern, "https://one.test/*");
    EXPECT_EQ(entries[2].remote_pattern, "https://two.test/*");
    EXPECT_EQ(entries[3].context, access::RuleEntry::Context::Local);
    EXPECT_EQ(entries[3].windows, std::vector<std::string> { "principal" });

    ASSERT_EQ(rules->denied.size(), 1u);
    EXPECT_EQ(rules->denied[0].first, "plugin:notes|drop");
    // Only "a-web" takes in the set with "deny-drop", so the denial has its three entries and none
    // from "b-local".
    EXPECT_EQ(rules->denied[0].second.size(), 3u);
}

TEST(ResolveCapabilities, AnUnknownPermissionFailsTheBuild)
{
    auto notes = facility(R"({"facility": "notes", "commands": ["add"]})");
    // In turn: a command the facility does not declare, a facility not given, a name without a
    // permission part, and a default set that this facility does not define.
    for (char const* permission : { "notes:allow-drop", "other:allow-add", "notes", "notes:default" }) {
        SCOPED_TRACE(permission);
        Capability bad { .identifier = "x", .permissions = { permission } };
        EXPECT_FALSE(resolve_capabilities({ bad }, { notes }));
    }
}

TEST(CapabilityFiles, WrongTypesAreRefused)
{
    // In turn: not an object, no identifier, a string for the window list, a string for the flag,
    // and a list for the remote object.
    for (char const* json : {
             "[]",
             R"({"windows": ["principal"]})",
             R"({"identifier": "x", "windows": "principal"})",
             R"({"identifier": "x", "local": "yes"})",
             R"({"identifier": "x", "remote": ["https://a.test/*"]})",
         }) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(parse_capability(json));
    }
    // A scope entry must be an object with its "url", not a bare string.
    EXPECT_FALSE(parse_facility_permissions(R"({"facility": "f", "permissions": [{"identifier": "p", "scope": {"allow": ["x"]}}]})"));
}

TEST(CapabilityFiles, ScopesAreKeptInTheCatalogue)
{
    auto opener = facility(R"({"facility": "opener", "permissions": [{"identifier": "urls",
        "scope": {"allow": [{"url": "https://*"}], "deny": [{"url": "https://bad.test/*"}]}}]})");
    ASSERT_EQ(opener.permissions.size(), 1u);
    EXPECT_EQ(opener.permissions[0].scope_allow, std::vector<std::string> { "https://*" });
    EXPECT_EQ(opener.permissions[0].scope_deny, std::vector<std::string> { "https://bad.test/*" });
}
