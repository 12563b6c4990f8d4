#pragma once

#include "lib/result/result.h"
#include "platform/call.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velka::platform {

// One page message as the transport (platform/scripts/transport.js) frames it:
//     invocation key | reply id (decimal) | " " | origin | "\n" | call (JSON text)
// The key comes first and has a fixed length, so that a message is judged by its key before any
// of it is parsed: a page that lacks the key reaches nothing but a comparison of that many bytes.
struct PageEnvelope {
    std::uint32_t reply_id { 0 };
    // The origin of the sending document, as its transport took it at document start.
    std::string_view origin;
    std::string_view call;
};

enum class EnvelopeFault {
    // Shorter than the key, or not beginning with it.
    WrongKey,
    // The key is right, what follows it is not an envelope.
    Malformed,
};

// Compares the message's first key.size() bytes with the key in time that depends only on the
// key's length, then reads the envelope's head. The call text is not looked at.
Result<PageEnvelope, EnvelopeFault> open_page_envelope(std::string_view body, std::string_view key);

// Whether text begins with key, in time that depends only on the key's length.
bool begins_with_key(std::string_view text, std::string_view key);

// The answer to one call as the page's transport reads it: {"id":…,"ok":…,"json"|"text"|"bytes":…}.
std::string frame_reply(std::uint32_t reply_id, CallReply const&);

}
