/*
 * Sends the badge command as a page would and checks both ends: the JSON answer that the page gets
 * and the Badge values that reach the desktop. Each test builds its own Fixture, an App on a
 * recording backend with one window, so no state passes from one test to the next. A message meets
 * the access decision and then the facility, and a refused one must leave the desktop's list
 * empty. Requests for attention are read from the window's log, which the fixture empties once the
 * window is made.
 */
#include "access/access_decision.h"
#include "facilities/badge_facility.h"
#include "platform/builder.h"
#include "platform/testing/page_caller.h"
#include "platform/testing/recording_backend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velka;
using namespace velka::platform;
using Json = nlohmann::json;
using Kind = Badge::Kind;

namespace {

constexpr char key[] = "0123456789abcdefghij";
constexpr char service[] = "https://velka.example";

// Stands in for the dock or taskbar, which a unit test cannot observe.
class FakeBadge final : public AppBadge {
public:
    void show(Badge const& badge) override { shown.push_back(badge); }
    void clear_before_exit() override { ++clears; }

    std::vector<Badge> shown;
    int clears { 0 };
};

struct Fixture {
    // Declared before app, whose backend keeps this object's address: members are destroyed in
    // reverse order, so the badge outlives the app.
    FakeBadge desktop;
    // Does not own: build takes the backend over, and the pointer stays good for as long as app
    // lives.
    platform::testing::RecordingBackend* backend { nullptr };
    std::optional<App> app;
    platform::testing::PageCaller caller;

    Fixture()
    {
        auto recording = std::make_unique<platform::testing::RecordingBackend>();
        backend = recording.get();
        backend->app_badge_service = &desktop;
        auto table = access::load_access_table(service);
        EXPECT_TRUE(table);
        Context context { .product_name = "VELKA", .app_id = "es.velka.escritorio", .app_scheme = "velka" };
        context.access = access::access_decision(table.value());
        Builder builder(key);
        builder.add_facility(facilities::badge_facility());
        app = std::move(builder).build(std::move(context), std::move(recording)).value();
        WindowAttributes attributes;
        attributes.label = "principal";
        EXPECT_TRUE(app->create_window(attributes));
        // Showing the new window is no part of what these tests check.
        backend->windows.at(0)->log.clear();
    }

    Json call(Json arguments, std::string const& origin = service)
    {
        Json message { { "cmd", "plugin:badge|set_badge" }, { "callback", 1 }, { "error", 2 }, { "payload", arguments } };
        Json answer;
        // The reply is written to a local by reference, so it has to arrive before post returns.
        // Without a reply the answer stays null, which equals none of the expected objects.
        caller.post(*app, origin, message.dump(), [&](std::string reply) { answer = Json::parse(reply); });
        return answer;
    }

    std::vector<std::string> const& window_log() { return backend->windows.at(0)->log; }
};

}

TEST(BadgeFacility, ACountAFlagAndZeroReachTheDesktopAsTheyAre)
{
    Fixture fixture;
    Json const ok { { "ok", true }, { "json", nullptr } };
    EXPECT_EQ(fixture.call({ { "count", 3 } }), ok);
    EXPECT_EQ(fixture.call(Json::object()), ok);
    EXPECT_EQ(fixture.call({ { "count", nullptr } }), ok);
    EXPECT_EQ(fixture.call({ { "count", 0 } }), ok);
    EXPECT_EQ(fixture.call({ { "count", 9007199254740991 } }), ok);
    // A missing count and a null one both give a flag, while 0 gives the default Badge. The last
    // value is 2^53 - 1, so a count narrowed to 32 bits on its way would differ.
    EXPECT_EQ(fixture.desktop.shown, (std::vector<Badge> { { Kind::Count, 3 }, { Kind::Flag, 0 }, { Kind::Flag, 0 }, {},
                                         { Kind::Count, 9007199254740991 } }));
}

TEST(BadgeFacility, ACountThatIsNoUnsignedIntegerIsRejectedAndShowsNothing)
{
    Fixture fixture;
    for (Json const& count : { Json(-1), Json(1.5), Json("3"), Json(true), Json::array() }) {
        SCOPED_TRACE(count.dump());
        EXPECT_EQ(fixture.call({ { "count", count } }),
            (Json { { "ok", false }, { "text", "argument \"count\" must be an unsigned 64-bit integer" } }));
    }
    EXPECT_TRUE(fixture.desktop.shown.empty());
}

TEST(BadgeFacility, OnlyTheServiceMayCallIt)
{
    Fixture fixture;
    Json const refused { { "ok", false }, { "text", "Command plugin:badge|set_badge not allowed by ACL" } };
    // The count sent is a valid one, so only the origin can cause the refusal. A change of scheme
    // or an added subdomain is enough for it.
    for (char const* origin : { "velka://localhost", "http://velka.example", "https://chat.velka.example", "https://otro.example" }) {
        SCOPED_TRACE(origin);
        EXPECT_EQ(fixture.call({ { "count", 3 } }, origin), refused);
    }
    EXPECT_TRUE(fixture.desktop.shown.empty());
}

// The window asks for the user's eye when there is more to read than before, not when the
// count falls or stays.
TEST(BadgeFacility, ARisingCountAsksForAttention)
{
    struct Case {
        Badge before;
        Badge after;
        bool rises;
    };
    // The table places a flag above no badge and below a count of 2, but not above a count of 1.
    for (auto const& [before, after, rises] : std::initializer_list<Case> {
             { {}, { Kind::Count, 1 }, true },
             { {}, { Kind::Flag, 0 }, true },
             { { Kind::Count, 2 }, { Kind::Count, 3 }, true },
             { { Kind::Flag, 0 }, { Kind::Count, 2 }, true },
             { { Kind::Count, 3 }, { Kind::Count, 3 }, false },
             { { Kind::Count, 3 }, { Kind::Count, 2 }, false },
             { { Kind::Count, 1 }, { Kind::Flag, 0 }, false },
             { { Kind::Count, 3 }, {}, false },
         }) {
        EXPECT_EQ(facilities::badge_rises(before, after), rises) << before.count << " -> " << after.count;
    }

    // The same rule through the command: nothing to 2 rises, 2 to 2 stays, 2 to 1 falls, 1 to a
    // flag does not rise, and the flag to 5 does. That makes two requests.
    Fixture fixture;
    fixture.call({ { "count", 2 } });
    fixture.call({ { "count", 2 } });
    fixture.call({ { "count", 1 } });
    fixture.call(Json::object());
    fixture.call({ { "count", 5 } });
    EXPECT_EQ(fixture.window_log(), (std::vector<std::string> { "attention", "attention" }));
}

TEST(BadgeFacility, TheEndOfTheRunTakesTheBadgeOff)
{
    Fixture fixture;
    fixture.call({ { "count", 4 } });
    // Posted before run is entered, because run returns only when the loop ends.
    fixture.backend->post([&] { fixture.backend->quit(0); });
    EXPECT_EQ(fixture.app->run([](App&, RunEvent const&) {}), 0);
    EXPECT_EQ(fixture.desktop.clears, 1);
}
