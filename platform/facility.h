#pragma once

#include "lib/result/result.h"
#include "platform/call.h"
#include "platform/run_event.h"
#include "platform/web_notification.h"
#include "platform/window_event.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velka::platform {

class App;
class Window;

enum class CommandThread {
    // The handler runs on the main thread, where the call arrived.
    Main,
    // The handler runs on the async runtime and settles the call from there.
    Async,
};

struct Command {
    std::string name;
    CommandThread thread { CommandThread::Main };
    std::function<void(App&, Call const&)> handler;
};

// A handler that settles the call itself when it succeeds and returns the error otherwise.
using ResultHandler = std::function<Result<>(App&, Call const&)>;

// The command that runs such a handler and rejects the call with the message of its error.
inline Command result_command(std::string name, CommandThread thread, ResultHandler handler)
{
    return Command {
        .name = std::move(name),
        .thread = thread,
        .handler = [handler = std::move(handler)](App& app, Call const& call) {
            if (auto result = handler(app, call); !result)
                call.reject(result.error().message);
        },
    };
}

// A unit registered with the platform under a fixed name. Its host commands are reached by pages
// as "plugin:" + name + "|" + command name; every hook is optional.
struct Facility {
    std::string name;
    // Runs while the application is built, in registration order. An error fails the build.
    std::function<Result<>(App&)> initialize;
    // Injected into every top-level document, wrapped in its own function scope.
    std::string page_script;
    std::vector<Command> commands;
    std::function<void(App&, RunEvent const&)> on_run_event;
    std::function<void(App&, Window&)> on_window_created;
    std::function<void(App&, Window&, WindowEvent const&)> on_window_event;
    // The engine's own notification, offered to the facilities in order until one shows it.
    std::function<bool(App&, WebNotification const&)> on_web_notification;

    Command const* find_command(std::string_view command_name) const
    {
        for (auto const& command : commands) {
            if (command.name == command_name)
                return &command;
        }
        return nullptr;
    }
};

}
