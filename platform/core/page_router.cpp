/*
 * Takes a message posted by a page from raw text to a command handler and carries the answer back.
 * The message is parsed, its invocation key is compared, the sender's origin is worked out, and
 * the resulting Call goes to dispatch, which checks access before it looks for a handler. Messages
 * that fail the first two steps are reported on standard error and get no answer; later failures
 * reject the call, so the page hears of them. Handlers may settle a call from another thread,
 * since the reply is always posted to the main thread.
 */
#include "platform/core/page_router.h"
#include "platform/app.h"
#include "lib/origin/origin.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace velka::platform {

using Json = nlohmann::json;

static constexpr std::string_view plugin_prefix = "plugin:";
// Dumps without throwing: texts that reach a reply may hold bytes that are not UTF-8.
static std::string dump(Json const& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// An empty result covers both a wrong type and a number past 32 bits. The value is read as 64 bits
// first so that 4294967296 is refused instead of wrapping to 0.
static std::optional<std::uint32_t> reply_slot(Json const& value)
{
    if (!value.is_number_unsigned())
        return {};
    auto number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<std::uint32_t>::max())
        return {};
    return static_cast<std::uint32_t>(number);
}

static Result<std::vector<std::uint8_t>> read_bytes(Json const& value)
{
    if (!value.is_array())
        return failure("raw arguments must be an array of bytes");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    // Each element must be an unsigned number up to 255; one bad element, such as 256 or -1,
    // discards the bytes read so far.
    for (auto const& element : value) {
        if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255)
            return failure("raw arguments must be an array of bytes");
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    }
    return bytes;
}

Result<PageCall> parse_page_message(std::string_view body)
{
    // With exceptions turned off, the parser reports bad JSON as a discarded value, which must be
    // tested before the message is used.
    Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return failure("a page message must be a JSON object");
    PageCall call;
    // A missing key, or one that is not a text, is no parse error here: the field stays unset and
    // route_page_message drops the call for it.
    if (auto key = message.find("key"); key != message.end() && key->is_string())
        call.key = key->get<std::string>();
    auto command = message.find("cmd");
    if (command == message.end() || !command->is_string())
        return failure("a page call needs a command name");
    call.command = command->get<std::string>();
    auto callback = message.find("callback");
    auto error = message.find("error");
    if (callback == message.end() || error == message.end())
        return failure("a page call needs two reply slots");
    auto callback_slot = reply_slot(*callback);
    auto error_slot = reply_slot(*error);
    if (!callback_slot || !error_slot)
        return failure("reply slots are unsigned 32-bit numbers");
    call.callback = *callback_slot;
    call.error = *error_slot;
    auto raw = message.find("raw");
    auto payload = message.find("payload");
    if (raw != message.end() && payload != message.end())
        return failure("a page call has either raw or JSON arguments");
    // At most one form of arguments is present at this point. Raw bytes clear the JSON text, a
    // payload is written back as compact JSON, and a call with neither keeps the default
    // arguments.
    if (raw != message.end()) {
        call.arguments.kind = CallArguments::Kind::Raw;
        call.arguments.json.clear();
        call.arguments.raw = TRY(read_bytes(*raw));
    } else if (payload != message.end()) {
        call.arguments.json = dump(*payload);
    }
    // Only the outer object is checked; the values inside may have any JSON type and travel on as
    // text.
    if (auto headers = message.find("headers"); headers != message.end()) {
        if (!headers->is_object())
            return failure("the headers of a page call must be an object");
        call.headers_json = dump(*headers);
    }
    return call;
}

CallOrigin page_origin(std::string_view page_url, std::string_view app_origin)
{
    auto const origin = origin_of(page_url);
    // An address without an origin is remote whatever the app origin is, so it can never count as
    // local.
    if (!origin)
        return CallOrigin { CallOrigin::Kind::Remote, "null" };
    auto serialized = origin->serialized();
    // The comparison is of exact text, so app_origin must be in the same serialized form. The kind
    // has to be settled before the next line moves the text away.
    auto const kind = serialized == app_origin ? CallOrigin::Kind::Local : CallOrigin::Kind::Remote;
    return CallOrigin { kind, std::move(serialized) };
}

std::string frame_reply(CallReply const& reply)
{
    std::string framed = reply.ok ? R"({"ok":true,)" : R"({"ok":false,)";
    switch (reply.kind) {
    case CallReply::Kind::Json:
        // A JSON payload is inserted as it stands, so it must already be valid JSON text. An empty
        // one becomes null, giving {"ok":true,"json":null} for a success.
        framed += R"("json":)" + (reply.payload.empty() ? std::string("null") : reply.payload);
        break;
    case CallReply::Kind::Text:
        framed += R"("text":)" + dump(reply.payload);
        break;
    case CallReply::Kind::Bytes:
        framed += R"("bytes":)" + dump(reply.bytes);
        break;
    }
    return framed + "}";
}

// Compares in time that depends only on the lengths, so that a page cannot find the key by timing.
static bool keys_equal(std::string_view given, std::string_view expected)
{
    if (given.size() != expected.size())
        return false;
    // XOR leaves a bit set wherever two bytes differ and OR keeps it, so the result is zero only
    // if every pair matched.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

static void report_dropped(char const* what)
{
    std::fprintf(stderr, "VELKA: dropped %s\n", what);
    std::fflush(stderr);
}

// Settles the call by rejection at the first step that fails, otherwise runs exactly one handler,
// which then has to settle the call itself.
static void dispatch(App& app, Call const& call)
{
    std::string const& name = call.command();
    if (!name.starts_with(plugin_prefix)) {
        call.reject("Command " + name + " not found");
        return;
    }
    std::string_view rest = std::string_view(name).substr(plugin_prefix.size());
    // "plugin:a|b" leaves "a|b", which splits at the first bar into facility "a" and command "b".
    // Without a bar the whole rest is the facility name and the command name is empty.
    auto bar = rest.find('|');
    std::string_view facility_name = rest.substr(0, bar);
    std::string_view command_name = bar == std::string_view::npos ? std::string_view {} : rest.substr(bar + 1);

    // Access is checked before the lookup, so a refused page gets the same answer whether or not
    // the command exists. Without an access function every plugin command is refused.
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
    // A main-thread handler runs to its end before dispatch returns. For the other kind the task
    // holds its own copies of the app handle and the call, because the caller's are gone by the
    // time it runs.
    if (command->thread == CommandThread::Main) {
        command->handler(app, call);
        return;
    }
    // The facility list lives as long as the application state that the handle keeps alive.
    app.spawn([app, call, command]() mutable { command->handler(app, call); });
}

void route_page_message(App& app, PageMessage message)
{
    auto parsed = parse_page_message(message.body);
    if (!parsed) {
        report_dropped("a page message that is not a call");
        return;
    }
    if (!parsed->key || !keys_equal(*parsed->key, app.invocation_key())) {
        report_dropped("a page call with a missing or wrong invocation key");
        return;
    }
    CallOrigin origin = page_origin(message.page_url, app.app_origin());
    // The reply function is taken out of the message so that the closure below can own a copy that
    // outlives this function.
    auto reply = std::move(message.reply);
    Call call(std::move(parsed->command), std::move(parsed->arguments), std::move(origin),
        std::move(message.window_label), std::move(message.webview_label),
        [app, reply](CallReply answer) {
            // Without a reply function the answer is discarded.
            if (!reply)
                return;
            // The answer is framed on the thread that settles the call; only the finished text
            // crosses to the main thread, where the reply function runs.
            app.run_on_main_thread([reply, framed = frame_reply(answer)] { reply(framed); });
        });
    dispatch(app, call);
}

}
