/*
 * Checks which addresses the opener may open, then drives the open_url command from a page's
 * message down to a recording backend. The scope is computed first from a permission catalogue and
 * moved into the facility, which is added to the builder before the app is built. A call then
 * passes the access check, the scope and the backend in turn, and its answer comes back to the
 * page as JSON. The scope tests need no app, since they ask the scope directly.
 */
#include "facilities/opener_facility.h"
#include "platform/builder.h"
#include "platform/testing/page_caller.h"
#include "platform/testing/recording_backend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velka;
using namespace velka::platform;
using Json = nlohmann::json;

TEST(OpenerScope, TheDefaultSetAllowsTheFourLinkSchemesOnly)
{
    auto scope = facilities::opener_default_scope(access::builtin_access_rules().catalogue);
    ASSERT_TRUE(scope) << scope.error().message;
    // The refused list below includes the app's own velka scheme and a word with no scheme at all,
    // so whatever matches no allowed pattern is refused.
    for (char const* url : { "https://example.com/a?b#c", "http://example.com", "mailto:ana@example.com", "tel:+34600000000" })
        EXPECT_TRUE(scope->permits(url)) << url;
    for (char const* url : { "ftp://example.com/", "file:///etc/passwd", "javascript:alert(1)", "velka://localhost/", "nada" })
        EXPECT_FALSE(scope->permits(url)) << url;
}

// Only the opener's default set counts, a deny wins over an allow, and a pattern that does not
// compile fails the scope instead of leaving it narrower.
TEST(OpenerScope, IsTheDefaultSetsAllowsLessItsDenies)
{
    // Builds a catalogue in which only the opener's web pattern varies. The window facility also
    // has a default set, and the opener has a second set named extra; neither may leak into the
    // result.
    auto catalogue = [](std::string allowed) {
        return std::vector<access::FacilityPermissions> {
            { .facility = "window", .permissions = { { .identifier = "urls", .scope_allow = { "ftp://*" } } }, .sets = { { "default", { "urls" } } } },
            { .facility = "opener",
                .permissions = {
                    { .identifier = "web", .scope_allow = { allowed }, .scope_deny = { "https://privado.example/*" } },
                    { .identifier = "mail", .scope_allow = { "mailto:*" } },
                },
                .sets = { { "default", { "web" } }, { "extra", { "mail" } } } },
        };
    };
    auto scope = facilities::opener_default_scope(catalogue("https://*"));
    ASSERT_TRUE(scope) << scope.error().message;
    EXPECT_TRUE(scope->permits("https://velka.example/"));
    for (char const* url : { "https://privado.example/a", "mailto:ana@example.com", "ftp://example.com/" })
        EXPECT_FALSE(scope->permits(url)) << url;

    // The port is far above 65535, the highest there is, so the pattern cannot compile.
    EXPECT_FALSE(facilities::opener_default_scope(catalogue("https://velka.example:99999999/*")));
    // A catalogue without an opener entry is no error; it gives a scope that permits nothing.
    auto none = facilities::opener_default_scope({});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->permits("https://velka.example/"));
}

TEST(OpenerFacility, OpenUrlChecksTheScopeThenHandsTheAddressToTheDefaultHandler)
{
    auto recording = std::make_unique<platform::testing::RecordingBackend>();
    // Taken before the pointer is moved into build, which leaves recording empty. The test later
    // sets the failure and reads the opened addresses through it.
    auto* backend = recording.get();
    Context context { .app_scheme = "velka" };
    // This build grants the opener to no page; the test grants it to see the command itself.
    context.access = [](auto, auto, auto, CallOrigin const&) { return true; };
    Builder builder("0123456789abcdefghij");
    auto scope = facilities::opener_default_scope(access::builtin_access_rules().catalogue);
    ASSERT_TRUE(scope) << scope.error().message;
    builder.add_facility(facilities::opener_facility(std::move(*scope)));
    auto app = std::move(builder).build(std::move(context), std::move(recording));
    ASSERT_TRUE(app) << app.error().message;

    std::vector<Json> answers;
    platform::testing::PageCaller caller;
    // Posts one message as a page would and returns the newest answer. This works only because the
    // reply has arrived by the time post returns.
    auto call = [&](Json payload) {
        Json message { { "cmd", "plugin:opener|open_url" }, { "callback", 1 }, { "error", 2 }, { "payload", payload } };
        caller.post(*app, "velka://localhost", message.dump(), [&](std::string reply) { answers.push_back(Json::parse(reply)); });
        return answers.back();
    };
    EXPECT_EQ(call({ { "url", "https://velka.example/ayuda/" } }), (Json { { "ok", true }, { "json", nullptr } }));
    EXPECT_EQ(call({ { "url", "ftp://velka.example/" } }), (Json { { "ok", false }, { "text", "Not allowed to open url ftp://velka.example/" } }));
    // When the page also names a program, the refusal repeats it after the address.
    EXPECT_EQ(call({ { "url", "file:///etc/passwd" }, { "with", "xdg-open" } }),
        (Json { { "ok", false }, { "text", "Not allowed to open url file:///etc/passwd with xdg-open" } }));
    backend->fail_open = "no handler";
    // A mailto address passes the scope, so this failure comes from the backend, and its text
    // reaches the page unchanged.
    EXPECT_EQ(call({ { "url", "mailto:soporte@velka.example" } }), (Json { { "ok", false }, { "text", "no handler" } }));
    // Only the first address was opened: the refused ones never got as far as the backend's list,
    // and the failed one is not recorded either.
    EXPECT_EQ(backend->opened, std::vector<std::string> { "https://velka.example/ayuda/" });
}
