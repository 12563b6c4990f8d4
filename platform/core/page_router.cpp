#include "platform/core/page_router.h"
#include "platform/app.h"
#include "platform/core/page_call.h"
#include "platform/core/page_envelope.h"

#include <algorithm>
#include <cctype>

namespace velka::platform {

static constexpr std::string_view plugin_prefix = "plugin:";

static char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

static bool is_scheme(std::string_view text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front())))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// The origin of an address with a host, as "scheme://host[:port]"; empty for other addresses.
static std::string origin_of(std::string_view url)
{
    auto colon = url.find(':');
    if (colon == std::string_view::npos || !is_scheme(url.substr(0, colon)) || url.substr(colon + 1, 2) != "//")
        return {};
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), lower);
    auto authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string host_and_port(authority);
    std::transform(host_and_port.begin(), host_and_port.end(), host_and_port.begin(), lower);
    if (host_and_port.empty())
        return {};
    std::string_view const default_port = scheme == "https" ? ":443" : scheme == "http" ? ":80" : "";
    if (!default_port.empty() && host_and_port.ends_with(default_port))
        host_and_port.resize(host_and_port.size() - default_port.size());
    return scheme + "://" + host_and_port;
}

CallOrigin page_origin(std::string_view origin_or_url, std::string_view app_origin)
{
    std::string origin = origin_of(origin_or_url);
    if (!origin.empty() && origin == app_origin)
        return CallOrigin { CallOrigin::Kind::Local, std::move(origin) };
    return CallOrigin { CallOrigin::Kind::Remote, origin.empty() ? "null" : std::move(origin) };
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
    if (!opened.envelope) {
        dropped.report(opened.fault == EnvelopeFault::WrongKey ? DropReason::WrongKey : DropReason::NotACall);
        return;
    }
    auto parsed = parse_page_call(opened.envelope->call);
    if (!parsed) {
        dropped.report(DropReason::NotACall);
        return;
    }
    // Where the web view names the sending document, its word counts; elsewhere the origin that
    // the document's own transport took at its start.
    std::string_view sender = message.source_origin.empty() ? opened.envelope->origin : std::string_view(message.source_origin);
    CallOrigin origin = page_origin(sender, app.app_origin());
    auto reply = std::move(message.reply);
    Call call(std::move(parsed->command), std::move(parsed->arguments), std::move(origin), std::move(message.window_label),
        std::move(message.webview_label),
        [app, reply, reply_id = opened.envelope->reply_id](CallReply answer) {
            if (!reply)
                return;
            app.run_on_main_thread([reply, framed = frame_reply(reply_id, answer)] { reply(framed); });
        },
        std::move(parsed->headers));
    dispatch(app, call);
}

}
