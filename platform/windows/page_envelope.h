#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velka::platform::windows_backend {

// A page call as the Windows transport posts it: the transport's reply id in decimal, one space,
// then the call's JSON text, which the portable router reads.
struct PageEnvelope {
    std::uint32_t reply_id { 0 };
    std::string_view call;
};

// Splits a posted text; nothing when it is not of that form.
std::optional<PageEnvelope> split_page_envelope(std::string_view text);

// The answer posted back to the page: a JSON array of the reply id and the framed reply (itself
// a JSON text that the portable router made).
std::string page_answer(std::uint32_t reply_id, std::string_view framed_reply);

}
