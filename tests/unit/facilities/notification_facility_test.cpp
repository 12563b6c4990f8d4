/*
 * Sends the notification commands as a page would and checks three places: the JSON answer, the
 * notification that reaches a recording desktop, and the window's log, which holds the scripts
 * that a click sends to the page. Each Fixture builds an App with one window, and its call method
 * posts a command and waits for the reply, whatever thread it comes from. A test plays a click by
 * calling the handler stored at the same index as its notification. Listeners are registered first
 * wherever the page is to hear of the click.
 */
#include "access/access_decision.h"
#include "facilities/notification_facility.h"
#include "facilities/notification_record.h"
#include "platform/builder.h"
#include "platform/desktop_notifications.h"
#include "platform/testing/page_caller.h"
#include "platform/testing/recording_backend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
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
        // One lock covers both vectors, so a notification and its handler share an index. The
        // tests read them without the lock, which relies on show having run before the command's
        // answer arrives.
        std::scoped_lock guard(shown_lock);
        shown.push_back(std::move(notification));
        handlers.push_back(std::move(handler));
    }
    std::filesystem::path executable_folder() const override { return folder; }

    std::mutex shown_lock;
    std::vector<DesktopNotification> shown;
    std::vector<ActionHandler> handlers;
    // With this folder the notification names its desktop entry; a test changes it to see the
    // entry left out.
    std::filesystem::path folder { "/usr/bin" };
};

struct Answers {
    std::mutex answers_lock;
    std::condition_variable arrived;
    std::vector<Json> received;

    // Returns the reply at place count, starting from 1. After five seconds without it the result
    // is a null Json, which equals no expected answer, so the test fails and does not hang.
    Json wait_for(std::size_t count)
    {
        std::unique_lock guard(answers_lock);
        arrived.wait_for(guard, std::chrono::seconds(5), [&] { return received.size() >= count; });
        return received.size() >= count ? received[count - 1] : Json();
    }
};

struct Fixture {
    // Declared before app, whose backend keeps its address, so that it is destroyed after it.
    FakeNotifications desktop;
    // Shared with the reply callbacks, so that a reply arriving after the fixture is gone still
    // finds its lock and list.
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    platform::testing::RecordingBackend* backend { nullptr };
    std::optional<App> app;
    platform::testing::PageCaller caller;
    // The number of calls made so far, and so the place of the latest reply. This holds because
    // call waits for one answer before the next command is posted.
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
        // Copies the shared pointer and does not capture the fixture itself.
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

// The script that hands one message to each of a window's listeners.
std::string to_each(std::string const& ids, std::string const& message)
{
    // Compared with the log character by character, so it must match the facility's script
    // exactly. This is the form for several listeners, such as the ids "41,42"; a single listener
    // gets a direct call to deliver.
    return "(function (message) { for (const id of [" + ids + "]) window.__VELKA_BRIDGE__.deliver(id, message); })(" + message + ");";
}
Json refused(std::string text) { return Json { { "ok", false }, { "text", text } }; }

}

TEST(NotificationFacility, NotifyShowsTitleBodyIdentityAndSound)
{
    Fixture fixture;
    EXPECT_EQ(fixture.call("notify", { { "options", { { "title", "Hola" }, { "body", "Mundo" } } } }), ok(nullptr));
    EXPECT_EQ(fixture.call("notify", { { "options", { { "body", "sin título" }, { "sound", "Mail" } } } }), ok(nullptr));
    EXPECT_EQ(fixture.call("notify", { { "options", { { "title", "t" }, { "sound", "Gong" } } } }), ok(nullptr));
    // A program run from a build folder such as this one shows its notification without a desktop
    // entry.
    fixture.desktop.folder = "/home/ana/velka/target/debug";
    // No option is required: an empty object is still shown.
    EXPECT_EQ(fixture.call("notify", { { "options", Json::object() } }), ok(nullptr));

    auto const& shown = fixture.desktop.shown;
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].summary, "Hola");
    EXPECT_EQ(shown[0].body, "Mundo");
    EXPECT_EQ(shown[0].desktop_entry, "es.velka.escritorio");
    EXPECT_EQ(shown[0].sound, std::nullopt);
    // No action type was named, so the only action is the click on the notification itself.
    ASSERT_EQ(shown[0].actions.size(), 1u);
    EXPECT_EQ(shown[0].actions[0].id, "default");
    // Without a title the summary falls back to the product name of the context.
    EXPECT_EQ(shown[1].summary, "VELKA");
    // The page's own sound name reaches the desktop as given; the backend maps it.
    EXPECT_EQ(shown[1].sound, "Mail");
    EXPECT_EQ(shown[2].sound, "Gong");
    EXPECT_EQ(shown[3].desktop_entry, std::nullopt);
}

TEST(NotificationFacility, ARecordThatCannotBeReadIsRejectedAndShowsNothing)
{
    Fixture fixture;
    // A member of the wrong type and a missing argument are told apart in the answer, and neither
    // reaches the desktop.
    EXPECT_EQ(fixture.call("notify", { { "options", { { "title", 5 } } } }), refused("invalid notification: member \"title\" must be a text"));
    EXPECT_EQ(fixture.call("notify", Json::object()), refused("missing required argument \"options\""));
    EXPECT_TRUE(fixture.desktop.shown.empty());
}

TEST(NotificationFacility, WithoutADesktopServiceNotifyStillAnswersNull)
{
    Fixture fixture(false);
    // The page gets the same answer as when the notification is shown, so it cannot tell that
    // there is no desktop service.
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
        // The text says that the command was not found, not that access was denied, so the refusal
        // comes after the access decision.
        EXPECT_EQ(fixture.call(command), refused(std::string("Command ") + command + " not found"));
    }
}

TEST(NotificationFacility, ClicksReachEveryListenerAndOnlyABodyClickBringsTheWindowFirst)
{
    Fixture fixture;
    // One action type, "mensaje", with one button. The additional braces make JSON arrays of one
    // object, since nlohmann turns a list of pairs that begin with a string into an object.
    Json const types { { "types", { { { "id", "mensaje" }, { "actions", { { { "id", "responder" }, { "title", "Responder" } } } } } } } };
    EXPECT_EQ(fixture.call("register_action_types", types), ok(nullptr));
    Json const record { { "title", "Hola" }, { "actionTypeId", "mensaje" }, { "extra", { { "chat", 7 } } } };

    // Nobody listens yet: only the click on the notification itself.
    EXPECT_EQ(fixture.call("notify", { { "options", record } }), ok(nullptr));
    // The record names a type with a button, but the button is left out while no listener is
    // registered.
    EXPECT_EQ(fixture.desktop.shown.at(0).actions.size(), 1u);

    EXPECT_EQ(fixture.call("register_listener", { { "event", "actionPerformed" }, { "handler", "__CHANNEL__:41" } }), ok(nullptr));
    EXPECT_EQ(fixture.call("register_listener", { { "event", "actionPerformed" }, { "handler", "__CHANNEL__:42" } }), ok(nullptr));
    // A handler without the channel prefix is refused and leaves the list as it was: the scripts
    // below go to 41 and 42 only.
    EXPECT_EQ(fixture.call("register_listener", { { "event", "actionPerformed" }, { "handler", "41" } }), refused("invalid channel string"));
    EXPECT_EQ(fixture.call("notify", { { "options", record } }), ok(nullptr));
    auto const& actions = fixture.desktop.shown.at(1).actions;
    // With a listener present, the type's button follows the default action.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].id, "responder");
    EXPECT_EQ(actions[1].label, "Responder");

    fixture.desktop.handlers.at(1)("default");
    fixture.desktop.handlers.at(1)("responder");
    // The desktop's "default" reaches the page as "tap", while a button keeps its own id. The
    // page's record comes back with its keys in alphabetical order, because nlohmann::json sorts
    // the members of an object.
    std::string const tap = R"({"actionId":"tap","inputValue":null,"notification":{"actionTypeId":"mensaje","extra":{"chat":7},"title":"Hola"}})";
    std::string const reply = R"({"actionId":"responder","inputValue":null,"notification":{"actionTypeId":"mensaje","extra":{"chat":7},"title":"Hola"}})";
    // The click on the body brings the window back before the page hears of it; a button only
    // delivers its action. One script for the window hands the one message to each of its listeners.
    EXPECT_EQ(fixture.page_log(), (std::vector<std::string> {
                                      "unminimize",
                                      "show",
                                      "focus",
                                      "script:" + to_each("41,42", tap),
                                      "script:" + to_each("41,42", reply),
                                  }));

    EXPECT_EQ(fixture.call("remove_listener", { { "event", "actionPerformed" }, { "channelId", 41 } }), ok(nullptr));
    // This notification was shown before anyone listened, yet its click is delivered: listeners
    // are looked up at the click, not when the notification is shown. Only 42 is left by now, so
    // the script has the direct form.
    fixture.desktop.handlers.at(0)("default");
    EXPECT_EQ(fixture.page_log().back(), "script:window.__VELKA_BRIDGE__.deliver(42, " + tap + ");");
    // Five entries from the two earlier clicks, and four from this one: unminimize, show, focus
    // and the script.
    EXPECT_EQ(fixture.page_log().size(), 9u);
}

// A window keeps at most max_listeners_per_document listeners for an event, the newest; the same
// channel registered again counts once.
TEST(NotificationFacility, AWindowKeepsABoundedNumberOfListenersAndEachOnce)
{
    Fixture fixture;
    auto const listen = [&](int id) {
        return fixture.call("register_listener", { { "event", "actionPerformed" }, { "handler", "__CHANNEL__:" + std::to_string(id) } });
    };
    // Six more than a window keeps, so the listeners 1 to 6 must drop out.
    int const registered = static_cast<int>(facilities::max_listeners_per_document) + 6;
    for (int id = 1; id <= registered; ++id)
        ASSERT_EQ(listen(id), ok(nullptr));
    // Registering the newest again must neither list it twice nor push out another listener.
    ASSERT_EQ(listen(registered), ok(nullptr));
    EXPECT_EQ(fixture.call("notify", { { "options", { { "title", "Hola" } } } }), ok(nullptr));
    fixture.desktop.handlers.at(0)("default");

    std::string ids;
    // Starts at registered - max_listeners_per_document + 1, which is 7, and ends at the newest,
    // in the order of registration.
    for (int id = registered - static_cast<int>(facilities::max_listeners_per_document) + 1; id <= registered; ++id)
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    std::string const tap = R"({"actionId":"tap","inputValue":null,"notification":{"title":"Hola"}})";
    EXPECT_EQ(fixture.page_log(), (std::vector<std::string> { "unminimize", "show", "focus", "script:" + to_each(ids, tap) }));
}

// A title or body past its bound is cut at a whole character, in what is shown and in the record
// a click gives back; an icon, extra data or a record past its bound is refused before anything
// reaches the desktop.
TEST(NotificationFacility, WhatANotificationCarriesIsBounded)
{
    Fixture fixture;
    // "é" is two bytes: the bound falls inside the last one.
    std::string const long_title = std::string(facilities::max_title_bytes - 1, 'a') + "\xc3\xa9";
    // One byte over the bound and plain ASCII, so the cut falls exactly at max_body_bytes. The
    // title is also one byte over, but it loses both bytes of its last character and ends at
    // max_title_bytes - 1.
    std::string const long_body = std::string(facilities::max_body_bytes, 'b') + "c";
    ASSERT_EQ(fixture.call("register_listener", { { "event", "actionPerformed" }, { "handler", "__CHANNEL__:9" } }), ok(nullptr));
    EXPECT_EQ(fixture.call("notify", { { "options", { { "title", long_title }, { "body", long_body } } } }), ok(nullptr));
    ASSERT_EQ(fixture.desktop.shown.size(), 1u);
    EXPECT_EQ(fixture.desktop.shown[0].summary, std::string(facilities::max_title_bytes - 1, 'a'));
    EXPECT_EQ(fixture.desktop.shown[0].body, std::string(facilities::max_body_bytes, 'b'));
    fixture.desktop.handlers.at(0)("default");
    auto const& delivered = fixture.page_log().back();
    // Takes the JSON out of a script that ends in "deliver(9, {...});". The first ", " stands
    // after the channel id, as the JSON comes later. The length leaves out four characters: those
    // two and the closing ");".
    auto const message = Json::parse(delivered.substr(delivered.find(", ") + 2, delivered.size() - delivered.find(", ") - 4));
    EXPECT_EQ(message["notification"]["title"], std::string(facilities::max_title_bytes - 1, 'a'));
    EXPECT_EQ(message["notification"]["body"], std::string(facilities::max_body_bytes, 'b'));

    struct Case {
        Json options;
        std::string rejection;
    };
    // The text alone fills the bound, so the key, quotes and braces around it take the extra data
    // over.
    std::string const over_extra(facilities::max_extra_bytes, 'x');
    // Unlike a title or a body, these members are not shortened. The messages spell the bounds out
    // in bytes, so a change to one of the constants also needs a change here.
    Case const cases[] = {
        { { { "icon", std::string(facilities::max_icon_bytes + 1, 'i') } }, "invalid notification: member \"icon\" is larger than 262144 bytes" },
        { { { "largeIcon", std::string(facilities::max_icon_bytes + 1, 'i') } }, "invalid notification: member \"largeIcon\" is larger than 262144 bytes" },
        { { { "extra", { { "k", over_extra } } } }, "invalid notification: member \"extra\" is larger than 65536 bytes" },
        { { { "largeBody", std::string(facilities::max_record_bytes, 'l') } }, "invalid notification: the record is larger than 1048576 bytes" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(fixture.call("notify", { { "options", c.options } }), refused(c.rejection)) << c.options.dump().substr(0, 40);
    // At their bounds they pass.
    EXPECT_EQ(fixture.call("notify", { { "options", { { "icon", std::string(facilities::max_icon_bytes, 'i') },
        { "extra", { { "k", std::string(facilities::max_extra_bytes - 8, 'x') } } } } } }), ok(nullptr));
    // The first notification and the one at its bounds, so none of the four refused records was
    // shown. That last one used max_extra_bytes - 8 because {"k":""} takes eight bytes, which
    // brings its extra data exactly to the bound.
    EXPECT_EQ(fixture.desktop.shown.size(), 2u);

    // The engine's own notifications (a worker's, a frame's) are cut the same way.
    auto const facility = facilities::notification_facility(facilities::NotificationScriptFlag::PermissionGrantedAtOnce);
    ASSERT_TRUE(facility.on_web_notification(*fixture.app, WebNotification { .title = long_title, .body = long_body }));
    ASSERT_EQ(fixture.desktop.shown.size(), 3u);
    EXPECT_EQ(fixture.desktop.shown[2].summary, std::string(facilities::max_title_bytes - 1, 'a'));
    EXPECT_EQ(fixture.desktop.shown[2].body, std::string(facilities::max_body_bytes, 'b'));
}

// The records kept for clicks are bounded in bytes: past the bound the oldest are forgotten and a
// click on them sends nothing.
TEST(NotificationFacility, TheRecordsKeptForClicksAreBoundedInBytes)
{
    Fixture fixture;
    ASSERT_EQ(fixture.call("register_listener", { { "event", "actionPerformed" }, { "handler", "__CHANNEL__:9" } }), ok(nullptr));
    // How many records of the largest size may be kept together. The loop shows one more than
    // that, which pushes out the first.
    std::size_t const fit = facilities::max_kept_record_bytes / facilities::max_record_bytes;
    for (std::size_t n = 0; n < fit + 1; ++n) {
        // The 100 bytes left free make room for the member names and the id, so the record passes
        // its own bound. With id 0 the compact JSON takes 1048476 + 23 = 1048499 bytes, under the
        // limit of 1048576.
        Json const options { { "id", n }, { "largeBody", std::string(facilities::max_record_bytes - 100, 'l') } };
        ASSERT_EQ(fixture.call("notify", { { "options", options } }), ok(nullptr));
    }
    // Counts only the scripts that one click adds. The size of the log would not do, because a
    // click on the body also writes the entries that bring the window back.
    auto const clicks_delivered = [&](std::size_t handler) {
        auto const scripts = [&] {
            auto const& log = fixture.page_log();
            return std::count_if(log.begin(), log.end(), [](std::string const& entry) { return entry.starts_with("script:"); });
        };
        auto const before = scripts();
        fixture.desktop.handlers.at(handler)("default");
        return static_cast<std::size_t>(scripts() - before);
    };
    // The handler can still be called, but its record is forgotten. Index 1 is then the oldest one
    // kept and index fit the newest, so the two checks that follow show that nothing else was lost
    // at either end.
    EXPECT_EQ(clicks_delivered(0), 0u);
    EXPECT_EQ(clicks_delivered(1), 1u);
    EXPECT_EQ(clicks_delivered(fit), 1u);
}
