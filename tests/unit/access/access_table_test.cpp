/*
 * Checks the access table that the built-in rules give for a service origin: which commands are
 * granted, to which origin and in which window. The expected list is assembled in the table's own
 * iteration order, so a command too many, too few or out of place fails the comparison. Further
 * tests cover the permission catalogue, an origin that makes a bad pattern, and the sharing
 * between copies.
 */
#include "access/access_table.h"
#include "config/build_settings.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velka::access;

// Kept in alphabetical order, because the names are compared position by position with what
// granted() yields.
static std::vector<std::string> const notification_commands {
    "batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
    "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
    "register_listener", "remove_active", "remove_listener", "request_permission", "show",
};

// Reduces the patterns to their source texts, so that a whole list can be compared with plain
// strings in one expectation.
static std::vector<std::string> sources(std::vector<LabelPattern> const& patterns)
{
    std::vector<std::string> result;
    for (auto const& pattern : patterns)
        result.push_back(pattern.source);
    return result;
}

TEST(AccessTable, BuiltFromTheTwoCapabilitiesGrantsExactlyTheNotificationCommandsLocalThenRemote)
{
    auto table = load_access_table("https://velka.example");
    ASSERT_TRUE(table) << table.error().message;

    std::vector<std::string> granted;
    for (auto const& [command, entries] : table->granted())
        granted.push_back(command);
    // The badge is the service's alone: the boot page has no unread messages to count.
    std::vector<std::string> expected { "plugin:badge|set_badge" };
    // Seventeen notification commands after the badge make eighteen in all, or nineteen when the
    // build opens links; the opener sorts last.
    for (auto const& command : notification_commands)
        expected.push_back("plugin:notification|" + command);
    // A build that lets pages open links grants the opener to the service's pages as well
    // (link_opening_test.cpp looks at both tables).
    if (velka::build::open_links)
        expected.push_back("plugin:opener|open_url");
    EXPECT_EQ(granted, expected);
    EXPECT_TRUE(table->denied().empty());

    for (auto const& [command, entries] : table->granted()) {
        SCOPED_TRACE(command);
        if (command == "plugin:opener|open_url")
            continue;
        // The badge has one entry where a notification command has two: no local entry may appear
        // here.
        if (command == "plugin:badge|set_badge") {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].context.kind, ExecutionContext::Kind::Remote);
            ASSERT_TRUE(entries[0].context.pattern.has_value());
            EXPECT_EQ(entries[0].context.pattern->source(), "https://velka.example/*");
            EXPECT_EQ(sources(entries[0].windows), std::vector<std::string> { "principal" });
            continue;
        }
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].context.kind, ExecutionContext::Kind::Local);
        EXPECT_FALSE(entries[0].context.pattern.has_value());
        EXPECT_EQ(entries[1].context.kind, ExecutionContext::Kind::Remote);
        ASSERT_TRUE(entries[1].context.pattern.has_value());
        EXPECT_EQ(entries[1].context.pattern->source(), "https://velka.example/*");
        for (auto const& entry : entries) {
            EXPECT_EQ(sources(entry.windows), std::vector<std::string> { "principal" });
            // An entry names windows only; it neither lists webviews nor carries a scope.
            EXPECT_TRUE(entry.webviews.empty());
            EXPECT_FALSE(entry.scope.has_value());
        }
    }
}

TEST(AccessRules, CarryThePermissionCatalogueOfAllSixteenFacilities)
{
    std::vector<std::string> facilities;
    for (auto const& facility : builtin_access_rules().catalogue)
        facilities.push_back(facility.facility);
    // Sorted first, so that the test fixes which facilities exist and not the order in which the
    // catalogue lists them.
    std::sort(facilities.begin(), facilities.end());
    EXPECT_EQ(facilities, (std::vector<std::string> { "app", "badge", "channel", "event", "image", "menu", "notification", "opener",
                              "path", "process", "resources", "tray", "updater", "webview", "window", "window-state" }));
}

TEST(AccessTable, ARemotePatternThatDoesNotParseFailsTheTable)
{
    auto table = load_access_table("https://velka.example:99999999");
    ASSERT_FALSE(table);
    EXPECT_NE(table.error().message.find("https://velka.example:99999999/*"), std::string::npos) << table.error().message;
}

TEST(AccessTable, CopiesShareOneTable)
{
    auto table = load_access_table("https://velka.example");
    ASSERT_TRUE(table);
    AccessTable copy = *table;
    // Addresses are compared, not contents: a copy that duplicated the granted commands would fail
    // here even with equal entries.
    EXPECT_EQ(&copy.granted(), &table->granted());
}
