/*
 * Builds the number digit by digit and gives up at the first character that does not fit.
 */
#include "update/content_length.h"

namespace velka::update {

std::optional<std::uint64_t> parse_content_length(std::string_view value)
{
    if (value.starts_with('+'))
        value.remove_prefix(1);
    if (value.empty())
        return std::nullopt;
    std::uint64_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so nothing wraps: after 1844674407370955161 a 5 still fits
        // and gives the largest 64-bit value, while a 6 is refused.
        if (length > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        length = length * 10 + digit;
    }
    return length;
}

}
