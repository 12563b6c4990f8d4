#include "facilities/notification_facility.h"
#include "facilities/notification_identity.h"
#include "facilities/notification_record.h"
#include "facilities/program_scripts.h"
#include "lib/bounded_json/bounded_json.h"
#include "platform/app.h"
#include "platform/desktop_notifications.h"
#include "platform/bridge_channel.h"
#include "platform/call_arguments.h"
#include "platform/script_text.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>

namespace velka::facilities {

using Json = nlohmann::json;
using platform::App;
using platform::BridgeChannel;
using platform::Call;
using platform::CommandThread;

static constexpr char const action_performed[] = "actionPerformed";

namespace {

// What the facility keeps for the life of the process: action types by id and page listeners
// by event name. Taken for short look-ups only, never across a call into the desktop.
struct NotificationState {
    std::mutex state_lock;
    std::map<std::string, ActionType, std::less<>> action_types;
    std::map<std::string, std::vector<BridgeChannel>, std::less<>> listeners;
};

using State = std::shared_ptr<NotificationState>;

}

template<typename Handler>
static platform::Command command(char const* name, CommandThread thread, Handler handler)
{
    return platform::Command {
        .name = name,
        .thread = thread,
        .handler = [handler](App& app, Call const& call) {
            if (auto result = handler(app, call); !result)
                call.reject(result.error().message);
        },
    };
}

static std::vector<platform::NotificationAction> actions_for(NotificationState& state, NotificationRecord const& record)
{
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

static void deliver_action(App const& app, NotificationState& state, std::string const& action_id, Json const& record)
{
    Json payload {
        { "actionId", action_id == "default" ? std::string("tap") : action_id },
        { "inputValue", nullptr },
        { "notification", record },
    };
    std::vector<BridgeChannel> listeners;
    {
        std::scoped_lock guard(state.state_lock);
        if (auto found = state.listeners.find(action_performed); found != state.listeners.end())
            listeners = found->second;
    }
    std::string const message = bounded_json::text(payload);
    for (auto const& listener : listeners)
        listener.send(app, message);
}

static Result<> notify(State const& state, App& app, Call const& call)
{
    auto arguments = TRY(platform::ArgumentReader::read(call.arguments()));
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
    service->show(std::move(notification), [state, app, given = std::move(record.given)](std::string const& action_id) {
        deliver_action(app, *state, action_id, given);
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
    if (!service)
        return true;
    platform::DesktopNotification notification {
        .summary = shown.title,
        .body = shown.body,
        .actions = { { "default", "" } },
        .desktop_entry = notification_identity(service->executable_folder(), app.context().app_id),
        .sound = std::nullopt,
    };
    service->show(std::move(notification), [click = shown.click](std::string const& action_id) {
        if (action_id == "default" && click)
            click();
    });
    return true;
}

static Result<> register_action_types(State const& state, Call const& call)
{
    auto arguments = TRY(platform::ArgumentReader::read(call.arguments()));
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
    auto channel = TRY(BridgeChannel::parse(handler->get<std::string>(), call.window_label()));
    {
        std::scoped_lock guard(state->state_lock);
        state->listeners[event].push_back(std::move(channel));
    }
    call.resolve_json("null");
    return {};
}

static Result<> remove_listener(State const& state, Call const& call)
{
    auto arguments = TRY(platform::ArgumentReader::read(call.arguments()));
    auto event = TRY(arguments.text("event"));
    auto const* id = TRY(arguments.value("channelId"));
    if (!id->is_number_unsigned())
        return failure("argument \"channelId\" must be a channel id");
    auto const channel_id = id->get<std::uint64_t>();
    {
        std::scoped_lock guard(state->state_lock);
        if (auto listeners = state->listeners.find(event); listeners != state->listeners.end()) {
            std::erase_if(listeners->second, [&](BridgeChannel const& channel) {
                return channel.id() == channel_id && channel.window_label() == call.window_label();
            });
        }
    }
    call.resolve_json("null");
    return {};
}

platform::Facility notification_facility(NotificationScriptFlag flag)
{
    auto state = std::make_shared<NotificationState>();
    std::string const flag_value = flag == NotificationScriptFlag::PermissionGrantedAtOnce ? "true" : "false";
    return platform::Facility {
        .name = "notification",
        .page_script = platform::render_script(scripts::notification_js, "__VELKA_PLATFORM_FLAG__", flag_value),
        .commands = {
            command("notify", CommandThread::Async, [state](App& app, Call const& call) { return notify(state, app, call); }),
            command("request_permission", CommandThread::Main, [](App&, Call const& call) -> Result<> {
                call.resolve_json(R"("granted")");
                return {};
            }),
            command("is_permission_granted", CommandThread::Main, [](App&, Call const& call) -> Result<> {
                call.resolve_json("true");
                return {};
            }),
            command("register_action_types", CommandThread::Main, [state](App&, Call const& call) { return register_action_types(state, call); }),
            command("remove_active", CommandThread::Main, [](App&, Call const& call) -> Result<> {
                call.resolve_json("null");
                return {};
            }),
            command("register_listener", CommandThread::Main, [state](App&, Call const& call) { return register_listener(state, call); }),
            command("remove_listener", CommandThread::Main, [state](App&, Call const& call) { return remove_listener(state, call); }),
        },
        .on_web_notification = show_web_notification,
    };
}

}
