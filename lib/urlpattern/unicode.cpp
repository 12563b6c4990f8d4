/*
 * Decides whether a code point may start or continue a name: ASCII by direct rules, the rest by
 * exclusion, so what no listed range or combining-mark check rejects is accepted.
 */
#include "lib/urlpattern/unicode.h"

namespace velka::urlpattern {

bool is_valid_name_code_point(char32_t c, bool first)
{
    if (c < 0x80) {
        if (c == U'$' || c == U'_' || is_ascii_alpha(c))
            return true;
        return !first && is_ascii_digit(c);
    }
    // The two joiners must be accepted ahead of the table, whose 0x2000 to 0x206F range contains
    // them and still rejects them as a first character.
    if (!first && (c == 0x200C || c == 0x200D))
        return true;
    struct Range {
        char32_t low;
        char32_t high;
    };
    static constexpr Range not_identifier[] = {
        { 0x80, 0xA9 }, { 0xAB, 0xB4 }, { 0xB6, 0xB9 }, { 0xBB, 0xBF }, { 0xD7, 0xD7 }, { 0xF7, 0xF7 },
        { 0x1680, 0x1680 }, { 0x2000, 0x206F }, { 0x2190, 0x2BFF }, { 0x2E00, 0x2E7F },
        { 0x3000, 0x3004 }, { 0x3008, 0x3020 }, { 0xD800, 0xF8FF }, { 0xFD3E, 0xFD3F }, { 0xFE10, 0xFE6F },
        { 0xFEFF, 0xFEFF }, { 0xFF01, 0xFF0F }, { 0xFF1A, 0xFF20 }, { 0xFFF0, 0xFFFF },
    };
    for (auto const& range : not_identifier) {
        if (c >= range.low && c <= range.high)
            return false;
    }
    // Combining marks continue an identifier but cannot start one.
    if (first && ((c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x20D0 && c <= 0x20FF)))
        return false;
    return true;
}

}
