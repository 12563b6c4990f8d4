/*
 * Takes the reply id off a posted page call and puts it back in front of the answer; the JSON on
 * either side passes through unparsed.
 */
#include "platform/windows/page_envelope.h"

#include <charconv>

namespace velka::platform::windows_backend {

std::optional<PageEnvelope> split_page_envelope(std::string_view text)
{
    auto const space = text.find(' ');
    // Ten digits hold every 32-bit number; more, a sign or a leading zero is not the transport's.
    if (space == std::string_view::npos || space == 0 || space > 10)
        return std::nullopt;
    auto const digits = text.substr(0, space);
    if (digits.size() > 1 && digits.front() == '0')
        return std::nullopt;
    std::uint32_t id = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // Refuses stray characters and ten-digit numbers beyond 32 bits, such as 4294967296.
    if (error != std::errc {} || end != digits.data() + digits.size())
        return std::nullopt;
    // The call is a view into the caller's text, which must outlive it.
    return PageEnvelope { id, text.substr(space + 1) };
}

std::string page_answer(std::uint32_t reply_id, std::string_view framed_reply)
{
    // Reply id 7 with the framed reply true gives [7,true].
    std::string answer = "[" + std::to_string(reply_id) + ",";
    answer += framed_reply;
    return answer + "]";
}

}
