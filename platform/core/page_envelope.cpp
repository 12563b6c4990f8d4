#include "platform/core/page_envelope.h"
#include "lib/bounded_json/bounded_json.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace velka::platform {

// An origin is a scheme, a host and a port; no address a page can have comes near this.
static constexpr std::size_t max_origin_length = 2048;

bool begins_with_key(std::string_view text, std::string_view key)
{
    // The lengths are no secret: every page's transport sends a key of this length.
    if (text.size() < key.size())
        return false;
    // Volatile keeps the compiler from ending the loop at the first difference.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < key.size(); ++i)
        difference = difference | static_cast<unsigned char>(text[i] ^ key[i]);
    return difference == 0;
}

Result<PageEnvelope, EnvelopeFault> open_page_envelope(std::string_view body, std::string_view key)
{
    if (key.empty() || !begins_with_key(body, key))
        return failure(EnvelopeFault::WrongKey);
    std::string_view rest = body.substr(key.size());

    PageEnvelope envelope;
    auto [digits_end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), envelope.reply_id);
    if (error != std::errc {} || digits_end == rest.data() + rest.size() || *digits_end != ' ')
        return failure(EnvelopeFault::Malformed);
    rest.remove_prefix(static_cast<std::size_t>(digits_end - rest.data()) + 1);

    auto line_end = rest.substr(0, max_origin_length + 1).find('\n');
    if (line_end == std::string_view::npos || line_end == 0)
        return failure(EnvelopeFault::Malformed);
    envelope.origin = rest.substr(0, line_end);
    envelope.call = rest.substr(line_end + 1);
    return envelope;
}

std::string frame_reply(std::uint32_t reply_id, CallReply const& reply)
{
    std::string framed = "{\"id\":" + std::to_string(reply_id) + (reply.ok ? ",\"ok\":true," : ",\"ok\":false,");
    switch (reply.kind) {
    case CallReply::Kind::Json:
        framed += "\"json\":" + (reply.payload.empty() ? std::string("null") : reply.payload);
        break;
    case CallReply::Kind::Text:
        framed += "\"text\":" + bounded_json::text(reply.payload);
        break;
    case CallReply::Kind::Bytes:
        framed += "\"bytes\":" + bounded_json::text(reply.bytes);
        break;
    }
    return framed + "}";
}

}
