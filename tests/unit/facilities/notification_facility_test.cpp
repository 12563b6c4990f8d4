#include "access/access_decision.h"
#include "facilities/notification_facility.h"
#include "platform/builder.h"
#include "platform/desktop_notifications.h"
#include "platform/testing/page_caller.h"
#include "platform/testing/recording_backend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

using namespace velka;
using namespace velka::platform;
using Json = nlohmann::json;

namespace {

constexpr char key[] = "0123456789abcdefghij";

// Stands in for the desktop, which a unit test cannot observe: keeps what was shown and lets
// the test play the user.
class FakeNotifications final : public DesktopNotifications {
public:
    void show(DesktopNotification notification, ActionHandler handler) override
    {
        std::scoped_lock guard(shown_lock);
        shown.push_back(std::move(notification));
        handlers.push_back(std::move(handler));
    }
    std::filesystem::path executable_folder() const override { return folder; }

    std::mutex shown_lock;
    std::vector<DesktopNotification> shown;
    std::vector<ActionHandler> handlers;
    std::filesystem::path folder { "/usr/bin" };
};

struct Answers {
    std::mutex answers_lock;
    std::condition_variable arrived;
    std::vector<Json> received;

    Json wait_for(std::size_t count)
    {
        std::unique_lock guard(answers_lock);
        arrived.wait_for(guard, std::chrono::seconds(5), [&] { return received.size() >= count; });
        return received.size() >= count ? received[count - 1] : Json();
    }
};

struct Fixture {
    FakeNotifications desktop;
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    platform::testing::RecordingBackend* backend { nullptr };
    std::optional<App> app;
    platform::testing::PageCaller caller;
    std::size_t count { 0 };

    explicit Fixture(bool with_desktop = true)
    {
        auto recording = std::make_unique<platform::testing::RecordingBackend>();
        backend = recording.get();
        if (with_desktop)
            backend->notifications_service = &desktop;
        auto table = access::load_access_table("https://velka.example");
        EXPECT_TRUE(table);
        Context context { .product_name = "VELKA", .app_id = "es.velka.escritorio", .app_scheme = "velka" };
        context.access = access::access_decision(table.value());
        Builder builder(key);
        builder.add_facility(facilities::notification_facility(facilities::NotificationScriptFlag::PermissionGrantedAtOnce));
        app = std::move(builder).build(std::move(context), std::move(recording)).value();
        WindowAttributes attributes;
        attributes.label = "principal";
        EXPECT_TRUE(app->create_window(attributes));
        // The window's log holds what the pages get; its showing is no part of that.
        backend->windows.at(0)->log.clear();
    }

    Json call(std::string const& command, Json payload = Json::object())
    {
        Json message { { "cmd", "plugin:notification|" + command }, { "callback", 1 }, { "error", 2 }, { "payload", payload } };
        caller.post(*app, "https://velka.example", message.dump(), [answers = answers](std::string reply) {
            std::scoped_lock guard(answers->answers_lock);
            answers->received.push_back(Json::parse(reply));
            answers->arrived.notify_all();
        });
        return answers->wait_for(++count);
    }

    std::vector<std::string> const& page_log() { return backend->windows.at(0)->log; }
};

Json ok(Json value) { return Json { { "ok", true }, { "json", value } }; }
Json refused(std::string text) { return Json { { "ok", false }, { "text", text } }; }

}

TEST(NotificationFacility, NotifyShowsTitleBodyIdentityAndSound)
{
    Fixture fixture;
    EXPECT_EQ(fixture.call("notify", { { "options", { { "title", "Hola" }, { "body", "Mundo" } } } }), ok(nullptr));
    EXPECT_EQ(fixture.call("notify", { { "options", { { "body", "sin título" }, { "sound", "Mail" } } } }), ok(nullptr));
    EXPECT_EQ(fixture.call("notify", { { "options", { { "title", "t" }, { "sound", "Gong" } } } }), ok(nullptr));
    fixture.desktop.folder = "/home/ana/velka/target/debug";
    EXPECT_EQ(fixture.call("notify", { { "options", Json::object() } }), ok(nullptr));

    auto const& shown = fixture.desktop.shown;
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].summary, "Hola");
    EXPECT_EQ(shown[0].body, "Mundo");
    EXPECT_EQ(shown[0].desktop_entry, "es.velka.escritorio");
    EXPECT_EQ(shown[0].sound, std::nullopt);
    ASSERT_EQ(shown[0].actions.size(), 1u);
    EXPECT_EQ(shown[0].actions[0].id, "default");
    EXPECT_EQ(shown[1].summary, "VELKA");
    // The page's own sound name reaches the desktop as given; the backend maps it.
    EXPECT_EQ(shown[1].sound, "Mail");
    EXPECT_EQ(shown[2].sound, "Gong");
    EXPECT_EQ(shown[3].desktop_entry, std::nullopt);
}

TEST(NotificationFacility, ARecordThatCannotBeReadIsRejectedAndShowsNothing)
{
    Fixture fixture;
    EXPECT_EQ(fixture.call("notify", { { "options", { { "title", 5 } } } }), refused("invalid notification: member \"title\" must be a text"));
    EXPECT_EQ(fixture.call("notify", Json::object()), refused("missing required argument \"options\""));
    EXPECT_TRUE(fixture.desktop.shown.empty());
}

TEST(NotificationFacility, WithoutADesktopServiceNotifyStillAnswersNull)
{
    Fixture fixture(false);
    EXPECT_EQ(fixture.call("notify", { { "options", { { "title", "Hola" } } } }), ok(nullptr));
}

TEST(NotificationFacility, PermissionAnswersAndUnimplementedCommands)
{
    Fixture fixture;
    EXPECT_EQ(fixture.call("request_permission"), ok("granted"));
    EXPECT_EQ(fixture.call("is_permission_granted"), ok(true));
    EXPECT_EQ(fixture.call("remove_active", { { "notifications", { { { "id", 1 } } } } }), ok(nullptr));
    for (char const* command : { "batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
             "get_pending", "list_channels", "permission_state", "show" }) {
        SCOPED_TRACE(command);
        EXPECT_EQ(fixture.call(command), refused(std::string("Command ") + command + " not found"));
    }
}

TEST(NotificationFacility, ClicksReachEveryListenerAndOnlyABodyClickBringsTheWindowFirst)
{
    Fixture fixture;
    Json const types { { "types", { { { "id", "mensaje" }, { "actions", { { { "id", "responder" }, { "title", "Responder" } } } } } } } };
    EXPECT_EQ(fixture.call("register_action_types", types), ok(nullptr));
    Json const record { { "title", "Hola" }, { "actionTypeId", "mensaje" }, { "extra", { { "chat", 7 } } } };

    // Nobody listens yet: only the click on the notification itself.
    EXPECT_EQ(fixture.call("notify", { { "options", record } }), ok(nullptr));
    EXPECT_EQ(fixture.desktop.shown.at(0).actions.size(), 1u);

    EXPECT_EQ(fixture.call("register_listener", { { "event", "actionPerformed" }, { "handler", "__CHANNEL__:41" } }), ok(nullptr));
    EXPECT_EQ(fixture.call("register_listener", { { "event", "actionPerformed" }, { "handler", "__CHANNEL__:42" } }), ok(nullptr));
    EXPECT_EQ(fixture.call("register_listener", { { "event", "actionPerformed" }, { "handler", "41" } }), refused("invalid channel string"));
    EXPECT_EQ(fixture.call("notify", { { "options", record } }), ok(nullptr));
    auto const& actions = fixture.desktop.shown.at(1).actions;
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].id, "responder");
    EXPECT_EQ(actions[1].label, "Responder");

    fixture.desktop.handlers.at(1)("default");
    fixture.desktop.handlers.at(1)("responder");
    std::string const tap = R"({"actionId":"tap","inputValue":null,"notification":{"actionTypeId":"mensaje","extra":{"chat":7},"title":"Hola"}})";
    std::string const reply = R"({"actionId":"responder","inputValue":null,"notification":{"actionTypeId":"mensaje","extra":{"chat":7},"title":"Hola"}})";
    // The click on the body brings the window back before the page hears of it; a button only
    // delivers its action.
    EXPECT_EQ(fixture.page_log(), (std::vector<std::string> {
                                      "unminimize",
                                      "show",
                                      "focus",
                                      "script:window.__VELKA_BRIDGE__.deliver(41, " + tap + ");",
                                      "script:window.__VELKA_BRIDGE__.deliver(42, " + tap + ");",
                                      "script:window.__VELKA_BRIDGE__.deliver(41, " + reply + ");",
                                      "script:window.__VELKA_BRIDGE__.deliver(42, " + reply + ");",
                                  }));

    EXPECT_EQ(fixture.call("remove_listener", { { "event", "actionPerformed" }, { "channelId", 41 } }), ok(nullptr));
    fixture.desktop.handlers.at(0)("default");
    EXPECT_EQ(fixture.page_log().back(), "script:window.__VELKA_BRIDGE__.deliver(42, " + tap + ");");
    EXPECT_EQ(fixture.page_log().size(), 11u);
}
