/*
 * Does set arithmetic on code points held as lists of inclusive ranges. The lists must be sorted
 * and free of overlaps: normalized establishes that form, while complement and contains rely on it
 * without checking. Intersection and subtraction are built from complement and union, so their
 * inputs need it too.
 */
#include "lib/urlpattern/regex_program.h"
#include "lib/urlpattern/unicode.h"

#include <algorithm>

namespace velka::urlpattern::regex_detail {

CharSet normalized(CharSet set)
{
    std::sort(set.begin(), set.end());
    CharSet result;
    for (auto const& range : set) {
        // The + 1 also joins ranges that only touch: a-c and d-f become a-f.
        if (!result.empty() && range.first <= result.back().second + 1)
            result.back().second = std::max(result.back().second, range.second);
        else
            result.push_back(range);
    }
    return result;
}

CharSet complement(CharSet const& set)
{
    CharSet result;
    char32_t next = 0;
    for (auto const& range : set) {
        if (range.first > next)
            result.push_back({ next, range.first - 1 });
        next = range.second + 1;
    }
    // Skipped when the last range ends at max_code_point, since next is then one above it.
    if (next <= max_code_point)
        result.push_back({ next, max_code_point });
    return result;
}

CharSet united(CharSet a, CharSet const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return normalized(std::move(a));
}

CharSet intersected(CharSet const& a, CharSet const& b)
{
    // A code point is in both sets exactly when it is in neither complement.
    return complement(united(complement(a), complement(b)));
}

CharSet subtracted(CharSet const& a, CharSet const& b)
{
    return intersected(a, complement(b));
}

bool contains(CharSet const& set, char32_t c)
{
    // The last range that starts at or before c is the only one that can hold it.
    auto it = std::upper_bound(set.begin(), set.end(), c, [](char32_t value, auto const& range) { return value < range.first; });
    return it != set.begin() && std::prev(it)->second >= c;
}

CharSet digit_set() { return { { U'0', U'9' } }; }
CharSet word_set() { return normalized({ { U'0', U'9' }, { U'A', U'Z' }, { U'_', U'_' }, { U'a', U'z' } }); }
CharSet space_set()
{
    return normalized({ { 0x09, 0x0D }, { 0x20, 0x20 }, { 0xA0, 0xA0 }, { 0x1680, 0x1680 }, { 0x2000, 0x200A },
        { 0x2028, 0x2029 }, { 0x202F, 0x202F }, { 0x205F, 0x205F }, { 0x3000, 0x3000 }, { 0xFEFF, 0xFEFF } });
}

bool is_line_terminator(char32_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }
bool is_word_character(char32_t c) { return is_ascii_alphanumeric(c) || c == U'_'; }
// Without the bound, the cast would cut U+0124 to 0x24 and take it for '$'.
bool is_syntax_character(char32_t c) { return c < 0x80 && std::string_view("^$\\.*+?()[]{}|").find(static_cast<char>(c)) != std::string_view::npos; }

}
