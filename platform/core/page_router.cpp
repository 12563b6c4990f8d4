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

// Finds the command that a call names, or the refusal that answers it, from the name, the sender
// and the labels alone: nothing of the arguments is needed to refuse a call.
static Result<Command const*> find_command(App& app, std::string const& name, std::string const& window_label,
    std::string const& webview_label, CallOrigin const& origin)
{
    if (!name.starts_with(plugin_prefix))
        return failure("Command " + name + " not found");
    std::string_view rest = std::string_view(name).substr(plugin_prefix.size());
    auto bar = rest.find('|');
    std::string_view facility_name = rest.substr(0, bar);
    std::string_view command_name = bar == std::string_view::npos ? std::string_view {} : rest.substr(bar + 1);

    auto const& access = app.context().access;
    if (!access || !access(name, window_label, webview_label, origin))
        return failure("Command " + name + " not allowed by ACL");
    auto const& facilities = app.facilities();
    auto facility = std::find_if(facilities.begin(), facilities.end(),
        [&](Facility const& candidate) { return candidate.name == facility_name; });
    if (facility == facilities.end())
        return failure("plugin " + std::string(facility_name) + " not found");
    Command const* command = facility->find_command(command_name);
    if (!command || !command->handler)
        return failure("Command " + std::string(command_name) + " not found");
    return command;
}

static void run(App& app, Call const& call, Command const* command)
{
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
    auto const& envelope = *opened;
    Call::Settle settle = [app, reply = std::move(message.reply), reply_id = envelope.reply_id](CallReply answer) {
        if (!reply)
            return;
        app.run_on_main_thread([reply, framed = frame_reply(reply_id, answer)] { reply(framed); });
    };
    auto refuse = [&](std::string text) { settle(CallReply { false, CallReply::Kind::Text, std::move(text), {} }); };

    // With the key right the reply id is known, so a call refused from here on is answered.
    if (envelope.call.size() > page_call_max_size) {
        refuse("the call is larger than " + std::to_string(page_call_max_size) + " bytes");
        return;
    }
    auto name = read_page_call_command(envelope.call);
    if (!name) {
        dropped.report(DropReason::NotACall);
        return;
    }
    // Where the web view names the sending document, its word counts; elsewhere the origin that
    // the document's own transport took at its start.
    std::string_view sender = message.source_origin.empty() ? envelope.origin : std::string_view(message.source_origin);
    CallOrigin origin = page_origin(sender, app.app_origin());
    auto command = find_command(app, *name, message.window_label, message.webview_label, origin);
    if (!command) {
        refuse(std::move(command.error().message));
        return;
    }

    auto parsed = parse_page_call(envelope.call);
    if (!parsed && page_call_nests_too_deep(envelope.call)) {
        refuse("the call nests deeper than " + std::to_string(page_call_max_depth) + " levels");
        return;
    }
    // The command was chosen by the name read ahead; a text that parses to another is no call.
    if (!parsed || parsed->command != *name) {
        dropped.report(DropReason::NotACall);
        return;
    }
    Call call(std::move(parsed->command), std::move(parsed->arguments), std::move(origin), std::move(message.window_label),
        std::move(message.webview_label), std::move(settle), std::move(parsed->headers));
    run(app, call, *command);
}

}
