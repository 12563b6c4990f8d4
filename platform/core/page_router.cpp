#include "platform/core/page_router.h"
#include "platform/app.h"
#include "platform/core/page_call.h"
#include "platform/core/page_envelope.h"
#include "lib/origin/origin.h"

#include <algorithm>

namespace velka::platform {

static constexpr std::string_view plugin_prefix = "plugin:";

CallOrigin page_origin(std::string_view origin_or_url, std::string_view app_origin)
{
    auto const origin = origin_of(origin_or_url);
    if (!origin)
        return CallOrigin { CallOrigin::Kind::Remote, "null" };
    auto serialized = origin->serialized();
    auto const kind = serialized == app_origin ? CallOrigin::Kind::Local : CallOrigin::Kind::Remote;
    return CallOrigin { kind, std::move(serialized) };
}

static void dispatch(App& app, Call const& call)
{
    std::string const& name = call.command();
    if (!name.starts_with(plugin_prefix)) {
        call.reject("Command " + name + " not found");
        return;
    }
    std::string_view rest = std::string_view(name).substr(plugin_prefix.size());
    auto bar = rest.find('|');
    std::string_view facility_name = rest.substr(0, bar);
    std::string_view command_name = bar == std::string_view::npos ? std::string_view {} : rest.substr(bar + 1);

    auto const& access = app.context().access;
    if (!access || !access(name, call.window_label(), call.webview_label(), call.origin())) {
        call.reject("Command " + name + " not allowed by ACL");
        return;
    }
    auto const& facilities = app.facilities();
    auto facility = std::find_if(facilities.begin(), facilities.end(),
        [&](Facility const& candidate) { return candidate.name == facility_name; });
    if (facility == facilities.end()) {
        call.reject("plugin " + std::string(facility_name) + " not found");
        return;
    }
    Command const* command = facility->find_command(command_name);
    if (!command || !command->handler) {
        call.reject("Command " + std::string(command_name) + " not found");
        return;
    }
    if (command->thread == CommandThread::Main) {
        command->handler(app, call);
        return;
    }
    // The facility list lives as long as the application state that the handle keeps alive.
    app.spawn([app, call, command]() mutable { command->handler(app, call); });
}

void route_page_message(App& app, PageMessage message, DroppedMessages& dropped)
{
    // Nothing of a message is parsed before its key has been compared.
    auto opened = open_page_envelope(message.body, app.invocation_key());
    if (!opened) {
        dropped.report(opened.error() == EnvelopeFault::WrongKey ? DropReason::WrongKey : DropReason::NotACall);
        return;
    }
    auto parsed = parse_page_call(opened->call);
    if (!parsed) {
        dropped.report(DropReason::NotACall);
        return;
    }
    // Where the web view names the sending document, its word counts; elsewhere the origin that
    // the document's own transport took at its start.
    std::string_view sender = message.source_origin.empty() ? opened->origin : std::string_view(message.source_origin);
    CallOrigin origin = page_origin(sender, app.app_origin());
    auto reply = std::move(message.reply);
    Call call(std::move(parsed->command), std::move(parsed->arguments), std::move(origin), std::move(message.window_label),
        std::move(message.webview_label),
        [app, reply, reply_id = opened->reply_id](CallReply answer) {
            if (!reply)
                return;
            app.run_on_main_thread([reply, framed = frame_reply(reply_id, answer)] { reply(framed); });
        },
        std::move(parsed->headers));
    dispatch(app, call);
}

}
