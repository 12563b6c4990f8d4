#include "platform/core/page_call.h"
#include "lib/bounded_json/bounded_json.h"

#include <limits>

namespace velka::platform {

using Json = nlohmann::json;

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
    for (auto const& element : value) {
        if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255)
            return failure("raw arguments must be an array of bytes");
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    }
    return bytes;
}

static Result<CallHeaders> read_headers(Json const& value)
{
    if (!value.is_object())
        return failure("the headers of a page call must be an object");
    CallHeaders headers;
    for (auto const& [name, header] : value.items()) {
        if (!header.is_string())
            return failure("the value of a header must be a text");
        headers.emplace_back(name, header.get<std::string>());
    }
    return headers;
}

Result<PageCall> parse_page_call(std::string_view json)
{
    auto parsed = bounded_json::parse(json, page_call_max_depth);
    if (!parsed || !parsed->is_object())
        return failure("a page call must be a JSON object");
    Json const& message = *parsed;
    PageCall call;
    auto command = message.find("cmd");
    if (command == message.end() || !command->is_string())
        return failure("a page call needs a command name");
    call.command = command->get<std::string>();
    auto callback = message.find("callback");
    auto error = message.find("error");
    if (callback == message.end() || error == message.end())
        return failure("a page call needs two reply slots");
    // The transport sends them, and the reply goes by the envelope's reply id: they are checked
    // and not kept.
    if (!reply_slot(*callback) || !reply_slot(*error))
        return failure("reply slots are unsigned 32-bit numbers");
    auto raw = message.find("raw");
    auto payload = message.find("payload");
    if (raw != message.end() && payload != message.end())
        return failure("a page call has either raw or JSON arguments");
    if (raw != message.end()) {
        call.arguments.kind = CallArguments::Kind::Raw;
        call.arguments.json.clear();
        call.arguments.raw = TRY(read_bytes(*raw));
    } else if (payload != message.end()) {
        // The value nests at most page_call_max_depth levels: writing it back recurses no deeper.
        call.arguments.json = bounded_json::text(*payload);
    }
    if (auto headers = message.find("headers"); headers != message.end())
        call.headers = TRY(read_headers(*headers));
    return call;
}

}
