/*
 * Carries notifications from pages and from the web engine to the desktop service, and clicks back
 * again. Pages register action types and listeners in a shared state; notify reads that state to
 * choose the buttons and hands the service a handler that owns the kept record. When an action
 * arrives, the handler looks the record up and sends it to the registered listeners. The engine's
 * own notifications skip the shared state and return a click through their own callback.
 */
#include "facilities/notification_facility.h"
#include "facilities/kept_records.h"
#include "facilities/notification_identity.h"
#include "facilities/notification_record.h"
#include "facilities/program_scripts.h"
#include "lib/bounded_json/bounded_json.h"
#include "platform/app.h"
#include "platform/desktop_notifications.h"
#include "platform/bridge_channel.h"
#include "platform/call_arguments.h"
#include "platform/script_text.h"
#include "shell/activation.h"
#include "lib/utf8/utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace velka::facilities {

using Json = nlohmann::json;
using platform::App;
using platform::BridgeChannel;
using platform::Call;
using platform::CommandThread;
using platform::result_command;

static constexpr char const action_performed[] = "actionPerformed";

namespace {

// What the facility keeps for the life of the process: action types by id and page listeners
// by event name. Taken for short look-ups only, never across a call into the desktop.
struct NotificationState {
    // Guards action_types and listeners. notify is registered as Async and the registering
    // commands as Main, so the maps may be used from different threads. kept_records has a lock of
    // its own.
    std::mutex state_lock;
    std::map<std::string, ActionType, std::less<>> action_types;
    std::map<std::string, std::vector<BridgeChannel>, std::less<>> listeners;
    KeptRecords kept_records { max_kept_record_bytes };
};

using State = std::shared_ptr<NotificationState>;

// A shown notification's hold on its kept record: dropped with the desktop's handler, when the
// notification can no longer be clicked.
class KeptRecord {
public:
    // m_order's initializer uses m_state, and members are initialized in declaration order, so
    // m_state must stay declared first.
    KeptRecord(State state, std::string record)
        : m_state(std::move(state))
        , m_order(m_state->kept_records.keep(std::move(record)))
    {
    }
    ~KeptRecord() { m_state->kept_records.forget(m_order); }
    // A copy would share the number, and the first of the two to be destroyed would forget the
    // record for the other.
    KeptRecord(KeptRecord const&) = delete;
    KeptRecord& operator=(KeptRecord const&) = delete;

    // Empty once newer records have pushed this one past the byte bound.
    std::optional<std::string> record() const { return m_state->kept_records.find(m_order); }

private:
    State m_state;
    std::uint64_t m_order;
};

}

static std::vector<platform::NotificationAction> actions_for(NotificationState& state, NotificationRecord const& record)
{
    // The "default" action is always offered, so a click on the notification itself can be
    // reported. The type's own buttons follow only if some page listens for actions and the record
    // names a registered type; without a listener nobody would hear of them.
    std::vector<platform::NotificationAction> actions { { "default", "" } };
    std::scoped_lock guard(state.state_lock);
    auto listeners = state.listeners.find(action_performed);
    if (listeners == state.listeners.end() || listeners->second.empty() || !record.action_type_id)
        return actions;
    auto type = state.action_types.find(*record.action_type_id);
    if (type == state.action_types.end())
        return actions;
    for (auto const& action : type->second.actions)
        actions.push_back({ action.id, action.title });
    return actions;
}

// The record is JSON text already: the payload is written around it.
static void deliver_action(App const& app, NotificationState& state, std::string const& action_id, std::string const& record)
{
    // The desktop's "default" id reaches pages as "tap"; other ids pass unchanged. The id is
    // written as a JSON string so that quotes in it cannot break the message, while the record is
    // inserted as it stands and must therefore be valid JSON.
    std::string message = R"({"actionId":)" + bounded_json::text(Json(action_id == "default" ? std::string("tap") : action_id))
        + R"(,"inputValue":null,"notification":)" + record + "}";
    // The listeners are copied under the lock and the sending happens after it is released, so a
    // send does not hold up commands that need the same lock.
    std::vector<BridgeChannel> listeners;
    {
        std::scoped_lock guard(state.state_lock);
        if (auto found = state.listeners.find(action_performed); found != state.listeners.end())
            listeners = found->second;
    }
    BridgeChannel::send_to_each(app, listeners, std::move(message));
}

static Result<> notify(State const& state, App& app, Call const& call)
{
    auto arguments = TRY(platform::ArgumentReader::read(call.arguments()));
    // The options are read before the service is looked up, so a malformed notification fails even
    // where no service exists to show it.
    auto record = TRY(read_notification_record(*TRY(arguments.value("options"))));
    auto* service = app.notifications();
    if (!service) {
        call.resolve_json("null");
        return {};
    }
    platform::DesktopNotification notification {
        .summary = record.title.value_or(app.context().product_name),
        .body = record.body.value_or(""),
        .actions = actions_for(*state, record),
        .desktop_entry = notification_identity(service->executable_folder(), app.context().app_id),
        .sound = record.sound,
    };
    // Moves the record's JSON text out, so it comes after the fields above have been used. The
    // handler shares ownership of the KeptRecord: when the last copy of the handler goes, the
    // destructor forgets the record.
    auto kept = std::make_shared<KeptRecord>(state, std::move(record.given));
    service->show(std::move(notification), [state, app, kept](std::string const& action_id) mutable {
        // The window comes back first, so that the page that hears of the click is in front.
        if (action_id == "default")
            shell::activate_main_window(app);
        // If the record was evicted, a default click still brings the window forward but no
        // listener is told. Other actions reach the listeners without raising the window.
        if (auto given = kept->record())
            deliver_action(app, *state, action_id, *given);
    });
    call.resolve_json("null");
    return {};
}

// The engine's own notifications (a service worker's) reach the desktop the way the page's do:
// with the application's identity, and silent, since they name no sound of the table. A click on
// one goes back to the engine, which hands it to the worker.
static bool show_web_notification(App const& app, platform::WebNotification const& shown)
{
    auto* service = app.notifications();
    // Reports true here as well, so the caller gets the same answer whether or not a service was
    // there to show it.
    if (!service)
        return true;
    platform::DesktopNotification notification {
        .summary = std::string(utf8::cut_to_bytes(shown.title, max_title_bytes)),
        .body = std::string(utf8::cut_to_bytes(shown.body, max_body_bytes)),
        .actions = { { "default", "" } },
        .desktop_entry = notification_identity(service->executable_folder(), app.context().app_id),
        .sound = std::nullopt,
    };
    // The handler outlives this call, so it holds its own App and click callback rather than
    // references to the parameters.
    service->show(std::move(notification), [app = App(app), click = shown.click](std::string const& action_id) mutable {
        if (action_id != "default")
            return;
        shell::activate_main_window(app);
        if (click)
            click();
    });
    return true;
}

static Result<> register_action_types(State const& state, Call const& call)
{
    auto arguments = TRY(platform::ArgumentReader::read(call.arguments()));
    // The whole list is read before the lock is taken, so one bad type fails the call and leaves
    // the registered types as they were. A type with a known id replaces the earlier one; the rest
    // stay.
    auto types = TRY(read_action_types(*TRY(arguments.value("types"))));
    {
        std::scoped_lock guard(state->state_lock);
        for (auto& type : types)
            state->action_types.insert_or_assign(type.id, std::move(type));
    }
    call.resolve_json("null");
    return {};
}

static Result<> register_listener(State const& state, Call const& call)
{
    auto arguments = TRY(platform::ArgumentReader::read(call.arguments()));
    auto event = TRY(arguments.text("event"));
    auto const* handler = TRY(arguments.value("handler"));
    if (!handler->is_string())
        return failure("invalid channel string");
    // The channel is tied to the calling window's label, which the limit below and remove_listener
    // both use to tell windows apart.
    auto channel = TRY(BridgeChannel::parse(handler->get<std::string>(), call.window_label()));
    {
        std::scoped_lock guard(state->state_lock);
        auto& listeners = state->listeners[event];
        auto same_window = [&](BridgeChannel const& other) { return other.window_label() == channel.window_label(); };
        // Registering a channel again first removes its old entry, so it is not called twice, does
        // not count towards the limit, and becomes the window's newest.
        std::erase_if(listeners, [&](BridgeChannel const& other) { return same_window(other) && other.id() == channel.id(); });
        // The window's oldest listeners go first: those of the documents it showed before.
        if (static_cast<std::size_t>(std::count_if(listeners.begin(), listeners.end(), same_window)) >= max_listeners_per_document)
            listeners.erase(std::find_if(listeners.begin(), listeners.end(), same_window));
        // A window already at the limit has just lost one entry, so adding this one brings it back
        // to the limit and not past it. Other windows' listeners are not counted or removed.
        listeners.push_back(std::move(channel));
    }
    call.resolve_json("null");
    return {};
}

static Result<> remove_listener(State const& state, Call const& call)
{
    auto arguments = TRY(platform::ArgumentReader::read(call.arguments()));
    auto event = TRY(arguments.text("event"));
    auto const* id = TRY(arguments.value("channelId"));
    // A negative number, a fraction or a string is refused here, before the conversion to an
    // unsigned id.
    if (!id->is_number_unsigned())
        return failure("argument \"channelId\" must be a channel id");
    auto const channel_id = id->get<std::uint64_t>();
    {
        std::scoped_lock guard(state->state_lock);
        if (auto listeners = state->listeners.find(event); listeners != state->listeners.end()) {
            std::erase_if(listeners->second, [&](BridgeChannel const& channel) {
                // Both parts must match: ids alone could coincide between windows, and a page may
                // remove only its own window's listeners. An unknown event or id is not an error.
                // A list may be left empty, which is why actions_for tests for that too.
                return channel.id() == channel_id && channel.window_label() == call.window_label();
            });
        }
    }
    call.resolve_json("null");
    return {};
}

platform::Facility notification_facility(NotificationScriptFlag flag)
{
    // The command handlers that need the state each capture this shared pointer, so it lives as
    // long as any of them or any notification handler does.
    auto state = std::make_shared<NotificationState>();
    std::string const flag_value = flag == NotificationScriptFlag::PermissionGrantedAtOnce ? "true" : "false";
    return platform::Facility {
        .name = "notification",
        .page_script = platform::render_script(scripts::notification_js, "__VELKA_PLATFORM_FLAG__", flag_value),
        .commands = {
            result_command("notify", CommandThread::Async, [state](App& app, Call const& call) { return notify(state, app, call); }),
            result_command("request_permission", CommandThread::Main, [](App&, Call const& call) -> Result<> {
                // The raw string keeps the inner quotes, since the reply must be JSON text: a
                // string here, a bare true for is_permission_granted.
                call.resolve_json(R"("granted")");
                return {};
            }),
            result_command("is_permission_granted", CommandThread::Main, [](App&, Call const& call) -> Result<> {
                call.resolve_json("true");
                return {};
            }),
            result_command("register_action_types", CommandThread::Main, [state](App&, Call const& call) { return register_action_types(state, call); }),
            result_command("remove_active", CommandThread::Main, [](App&, Call const& call) -> Result<> {
                call.resolve_json("null");
                return {};
            }),
            result_command("register_listener", CommandThread::Main, [state](App&, Call const& call) { return register_listener(state, call); }),
            result_command("remove_listener", CommandThread::Main, [state](App&, Call const& call) { return remove_listener(state, call); }),
        },
        .on_web_notification = show_web_notification,
    };
}

}
