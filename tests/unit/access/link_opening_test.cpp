/*
 * Checks that opening links is a choice made when the program is built, and that it widens access
 * by one command for the service's pages only. The first test resolves the repository's capability
 * and permission files twice, with and without the option, and puts the same calls to both tables.
 * The others look at the steps beneath: the URL scope held in the catalogue, and how a
 * capability's build options are parsed and merged into its permissions.
 */
#include "access/access_decision.h"
#include "access/generator/capability_files.h"
#include "access/generator/rules_from_files.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velka;
using namespace velka::access;
using velka::platform::CallOrigin;

namespace {

constexpr char const service[] = "https://velka.example";

// The build's capabilities resolved from the repository's files, with or without the build
// option that VELKA_OPEN_LINKS sets.
ResolvedRules rules_built(std::vector<std::string> const& options)
{
    // VELKA_ACCESS_DIR has to be defined when this test is compiled. The two names in the call
    // below pick the capabilities to resolve.
    std::filesystem::path const folder = VELKA_ACCESS_DIR;
    auto rules = generator::rules_from_files(folder / "capabilities", folder / "permissions", { "arranque", "velka-web" }, options);
    EXPECT_TRUE(rules) << rules.error().message;
    return rules.value();
}

AccessTable table_built(std::vector<std::string> const& options)
{
    auto table = build_access_table(rules_built(options), service);
    EXPECT_TRUE(table) << table.error().message;
    return table.value();
}

CallOrigin local() { return { CallOrigin::Kind::Local, "velka://localhost" }; }
CallOrigin remote(char const* url) { return { CallOrigin::Kind::Remote, url }; }

// A call counts as granted when decide returns at least one entry for it. The same label is passed
// for both label arguments, so a case names just one.
bool granted(AccessTable const& table, char const* command, CallOrigin const& origin, char const* window = "principal")
{
    return !decide(table, command, window, window, origin).empty();
}

}

TEST(LinkOpening, IsABuildChoiceOfTheServicesPagesOnly)
{
    auto const off = table_built({});
    auto const on = table_built({ "open-links" });
    // Each refused opener row departs from the first row in one respect, such as the origin, the
    // window or the command, so a failure points at the condition that was loosened. The last two
    // rows show that the option leaves other facilities as they were.
    struct {
        char const* what;
        char const* command;
        CallOrigin origin;
        char const* window;
        bool when_off;
        bool when_on;
    } const cases[] = {
        { "service page opens a link", "plugin:opener|open_url", remote("https://velka.example/app/"), "principal", false, true },
        { "boot page", "plugin:opener|open_url", local(), "principal", false, false },
        { "another host", "plugin:opener|open_url", remote("https://example.com/"), "principal", false, false },
        { "http on the service host", "plugin:opener|open_url", remote("http://velka.example/"), "principal", false, false },
        { "another window", "plugin:opener|open_url", remote("https://velka.example/app/"), "otra", false, false },
        { "paths stay closed", "plugin:opener|open_path", remote("https://velka.example/app/"), "principal", false, false },
        { "folders stay closed", "plugin:opener|reveal_item_in_dir", remote("https://velka.example/app/"), "principal", false, false },
        { "notifications either way", "plugin:notification|notify", remote("https://velka.example/app/"), "principal", true, true },
        { "process exit either way", "plugin:process|exit", remote("https://velka.example/app/"), "principal", false, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(granted(off, c.command, c.origin, c.window), c.when_off);
        EXPECT_EQ(granted(on, c.command, c.origin, c.window), c.when_on);
    }
    // The rows can only test commands they name; comparing sizes also catches an extra command
    // that slipped in with the option.
    EXPECT_EQ(on.granted().size(), off.granted().size() + 1) << "one command more: open_url";
    EXPECT_TRUE(on.denied().empty());
}

// The scope that "open_url" checks is the opener's default set in the catalogue: the link
// schemes and nothing else.
TEST(LinkOpening, TheCatalogueScopeHoldsTheFourLinkSchemes)
{
    auto const rules = rules_built({ "open-links" });
    auto const& catalogue = rules.catalogue;
    auto opener = std::find_if(catalogue.begin(), catalogue.end(), [](auto const& facility) { return facility.facility == "opener"; });
    // Stops the test before the iterator is dereferenced, which would be undefined at the end of
    // the catalogue.
    ASSERT_NE(opener, catalogue.end());
    auto urls = std::find_if(opener->permissions.begin(), opener->permissions.end(), [](auto const& p) { return p.identifier == "allow-default-urls"; });
    ASSERT_NE(urls, opener->permissions.end());
    EXPECT_EQ(urls->scope_allow, (std::vector<std::string> { "mailto:*", "tel:*", "http://*", "https://*" }));
    EXPECT_TRUE(urls->scope_deny.empty());
}

TEST(LinkOpening, BuildOptionsAddTheirPermissionsOnlyWhenEnabled)
{
    // One permission is unconditional, "a:x"; the rest wait under the options "one" and "two".
    auto capability = generator::parse_capability(R"({"identifier": "c", "permissions": ["a:x"],
        "buildOptions": {"one": ["a:y"], "two": ["a:z", "a:w"]}})");
    ASSERT_TRUE(capability) << capability.error().message;
    EXPECT_EQ(generator::with_build_options(*capability, {}).permissions, std::vector<std::string> { "a:x" });
    // Enabling "two" appends its permissions after the unconditional ones, in their written order.
    // "a:y" stays out because "one" is not enabled, and an option the capability does not mention
    // is passed over without an error.
    EXPECT_EQ(generator::with_build_options(*capability, { "two", "unknown" }).permissions, (std::vector<std::string> { "a:x", "a:z", "a:w" }));
    // Three wrong shapes: a list where the options object belongs, a string where an option's list
    // belongs, and a number inside that list. Each has to fail the parse, so that a malformed
    // option is not mistaken for an absent one.
    for (char const* json : { R"({"identifier": "c", "buildOptions": ["a:y"]})", R"({"identifier": "c", "buildOptions": {"one": "a:y"}})",
             R"({"identifier": "c", "buildOptions": {"one": [1]}})" }) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(generator::parse_capability(json));
    }
}
