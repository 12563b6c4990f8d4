/*
 * Checks who may call which command, from the loaded table down to the decision on a single call.
 * A call is described by its command, its window and webview labels and its origin, and decide
 * returns the entries that grant it, with an empty result meaning refusal. The first two tests use
 * the program's own table; the last two build small tables by hand to isolate the precedence of
 * denials and the matching of webview labels.
 */
#include "access/access_decision.h"
#include "config/build_settings.h"

#include <gtest/gtest.h>

using namespace velka::access;
using velka::platform::CallOrigin;

namespace {

// One call and the expected answer; the text in what only names the row in a failure message.
struct Case {
    char const* what;
    char const* command;
    CallOrigin origin;
    char const* window;
    bool granted;
};

// The address here is that of the program's own page; the kind, not the address, marks the call as
// local.
CallOrigin local() { return { CallOrigin::Kind::Local, "velka://localhost" }; }
CallOrigin remote(char const* url) { return { CallOrigin::Kind::Remote, url }; }

}

TEST(AccessDecision, Matrix)
{
    auto table = load_access_table("https://velka.example");
    // An assertion rather than an expectation, because the table is dereferenced below and must
    // exist.
    ASSERT_TRUE(table);
    Case const cases[] = {
        { "boot page", "plugin:notification|is_permission_granted", local(), "principal", true },
        { "service origin", "plugin:notification|notify", remote("https://velka.example"), "principal", true },
        { "service path", "plugin:notification|notify", remote("https://velka.example/app/"), "principal", true },
        { "service query", "plugin:notification|notify", remote("https://velka.example/app/?q=1&x=%20"), "principal", true },
        { "service fragment", "plugin:notification|notify", remote("https://velka.example/a/b#c"), "principal", true },
        { "unimplemented notification command", "plugin:notification|get_pending", remote("https://velka.example"), "principal", true },
        { "http on the same host", "plugin:notification|notify", remote("http://velka.example"), "principal", false },
        { "subdomain", "plugin:notification|notify", remote("https://chat.velka.example"), "principal", false },
        { "host with the service as prefix", "plugin:notification|notify", remote("https://velka.example.evil.test"), "principal", false },
        { "another host", "plugin:notification|notify", remote("https://example.com"), "principal", false },
        { "opaque origin", "plugin:notification|notify", remote("null"), "principal", false },
        { "another window", "plugin:notification|notify", remote("https://velka.example"), "otra", false },
        { "another window, local", "plugin:notification|notify", local(), "principal-2", false },
        { "opener", "plugin:opener|open_url", remote("https://velka.example"), "principal", velka::build::open_links },
        { "opener, local", "plugin:opener|open_url", local(), "principal", false },
        { "process exit", "plugin:process|exit", local(), "principal", false },
        { "updater check", "plugin:updater|check", remote("https://velka.example"), "principal", false },
        { "shell window command", "plugin:window|start_dragging", local(), "principal", false },
        { "facility that does not exist", "plugin:nada|notify", local(), "principal", false },
        { "facility name only", "plugin:notification", local(), "principal", false },
        { "name without the prefix", "notify", local(), "principal", false },
        { "prefix in another case", "PLUGIN:notification|notify", local(), "principal", false },
    };
    auto decision = access_decision(*table);
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        // The same label serves as window and webview here; the last test tells the two apart.
        auto entries = decide(*table, test.command, test.window, test.window, test.origin);
        EXPECT_EQ(!entries.empty(), test.granted);
        // The callable made from the table must give the same yes or no as decide for each row.
        EXPECT_EQ(decision(test.command, test.window, test.window, test.origin), test.granted);
    }
}

TEST(AccessDecision, AGrantedCallCarriesTheOneEntryOfItsOrigin)
{
    auto table = load_access_table("https://velka.example");
    ASSERT_TRUE(table);
    auto local_entries = decide(*table, "plugin:notification|notify", "principal", "principal", local());
    ASSERT_EQ(local_entries.size(), 1u);
    // The command has a local and a remote entry, yet only the one matching the origin comes back.
    EXPECT_EQ(local_entries[0]->context.kind, ExecutionContext::Kind::Local);
    auto remote_entries = decide(*table, "plugin:notification|notify", "principal", "principal", remote("https://velka.example"));
    ASSERT_EQ(remote_entries.size(), 1u);
    EXPECT_EQ(remote_entries[0]->context.kind, ExecutionContext::Kind::Remote);
}

TEST(AccessDecision, ADeniedEntryForTheCallsOriginWinsOverAGrant)
{
    ResolvedRules rules;
    RuleEntry local_entry { RuleEntry::Context::Local, {}, { "principal" }, {} };
    RuleEntry remote_entry { RuleEntry::Context::Remote, "{serviceOrigin}/*", { "principal" }, {} };
    rules.granted = { { "plugin:x|y", { local_entry, remote_entry } } };
    rules.denied = { { "plugin:x|y", { remote_entry } } };
    auto table = build_access_table(rules, "https://velka.example");
    ASSERT_TRUE(table);
    // The remote call matches a grant and a denial, and the denial wins. The local call matches
    // only its grant, because the denial is for remote origins, so one entry is left.
    EXPECT_TRUE(decide(*table, "plugin:x|y", "principal", "principal", remote("https://velka.example")).empty());
    EXPECT_EQ(decide(*table, "plugin:x|y", "principal", "principal", local()).size(), 1u);
}

TEST(AccessDecision, AWebviewPatternAloneCanGrant)
{
    ResolvedRules rules;
    // The window list is empty and the webview list holds "vista-*".
    rules.granted = { { "plugin:x|y", { RuleEntry { RuleEntry::Context::Local, {}, {}, { "vista-*" } } } } };
    auto table = build_access_table(rules, "https://velka.example");
    ASSERT_TRUE(table);
    // Webview "vista-1" matches although no window pattern does. With "principal" as the webview
    // label nothing matches, which also shows that an empty window list does not stand for every
    // window.
    EXPECT_EQ(decide(*table, "plugin:x|y", "principal", "vista-1", local()).size(), 1u);
    EXPECT_TRUE(decide(*table, "plugin:x|y", "principal", "principal", local()).empty());
}
