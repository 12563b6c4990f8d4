#include "platform/core/page_call.h"
#include "lib/bounded_json/bounded_json.h"

#include <limits>

namespace velka::platform {

using Json = nlohmann::json;

// Accepts whole numbers from 0 to 4294967295. A value such as -1, 1.5 or "7" is not an unsigned
// number in the JSON library, and 4294967296 fails the range check, so the cast below cannot
// truncate.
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
        // The type test comes first because get() converts other number types silently: -1 or 2.5
        // would otherwise become some integer. 255 passes, 256 fails the whole array.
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
    // One value that is not a text fails the whole call; nothing is skipped or converted.
    for (auto const& [name, header] : value.items()) {
        if (!header.is_string())
            return failure("the value of a header must be a text");
        headers.emplace_back(name, header.get<std::string>());
    }
    return headers;
}

namespace {

constexpr auto npos = std::string_view::npos;

std::size_t skip_space(std::string_view text, std::size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    return at;
}

// From the opening quote of a string to just past its closing one.
std::size_t skip_string(std::string_view text, std::size_t at)
{
    for (++at;;) {
        at = text.find_first_of("\"\\", at);
        if (at == npos)
            return npos;
        if (text[at] == '"')
            return at + 1;
        at += 2;
    }
}

// From the start of a value to just past its end, following brackets and strings only: the
// parser judges the value itself later, if the call gets that far.
std::size_t skip_value(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return npos;
    if (text[at] == '"')
        return skip_string(text, at);
    if (text[at] != '[' && text[at] != '{') {
        at = text.find_first_of(",} \t\n\r", at);
        return at == npos ? text.size() : at;
    }
    std::size_t depth = 0;
    while (at < text.size()) {
        at = text.find_first_of("\"[]{}", at);
        if (at == npos)
            return npos;
        char const c = text[at];
        if (c == '"') {
            at = skip_string(text, at);
            if (at == npos)
                return npos;
            continue;
        }
        if (c == '[' || c == '{')
            ++depth;
        else if (--depth == 0)
            return at + 1;
        ++at;
    }
    return npos;
}

}

std::optional<std::string> read_page_call_command(std::string_view json)
{
    std::size_t at = skip_space(json, 0);
    if (at >= json.size() || json[at] != '{')
        return std::nullopt;
    for (at = skip_space(json, at + 1); at < json.size() && json[at] == '"'; at = skip_space(json, at + 1)) {
        std::size_t const name_end = skip_string(json, at);
        if (name_end == npos)
            return std::nullopt;
        std::string_view const name = json.substr(at + 1, name_end - at - 2);
        at = skip_space(json, name_end);
        if (at >= json.size() || json[at] != ':')
            return std::nullopt;
        at = skip_space(json, at + 1);
        if (name == "cmd") {
            if (at >= json.size() || json[at] != '"')
                return std::nullopt;
            std::size_t const value_end = skip_string(json, at);
            if (value_end == npos)
                return std::nullopt;
            // A name without escapes, as every transport writes it, is its own text; the full
            // parse still judges its characters, and a name that parses to another is no call.
            std::string_view const literal = json.substr(at + 1, value_end - at - 2);
            if (literal.find('\\') == std::string_view::npos)
                return std::string(literal);
            auto value = bounded_json::parse(json.substr(at, value_end - at), 0);
            if (!value || !value->is_string())
                return std::nullopt;
            return value->get<std::string>();
        }
        at = skip_space(json, skip_value(json, at));
        if (at >= json.size() || json[at] != ',')
            return std::nullopt;
    }
    return std::nullopt;
}

bool page_call_nests_too_deep(std::string_view json)
{
    return bounded_json::nests_deeper_than(json, page_call_max_depth);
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
