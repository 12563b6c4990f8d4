#include "lib/urlpattern/unicode.h"

namespace velka::urlpattern {

DecodedCodePoint decode_utf8_at(std::string_view text, size_t offset)
{
    auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80)
        return { lead, 1 };
    size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || offset + length > text.size())
        return { 0xFFFD, 1 };
    char32_t code_point = lead & (0x7F >> length);
    for (size_t index = 1; index < length; ++index) {
        auto continuation = static_cast<unsigned char>(text[offset + index]);
        if ((continuation & 0xC0) != 0x80)
            return { 0xFFFD, 1 };
        code_point = (code_point << 6) | (continuation & 0x3F);
    }
    static constexpr char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (code_point < smallest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return { 0xFFFD, 1 };
    return { code_point, length };
}

std::u32string decode_utf8(std::string_view text)
{
    std::u32string result;
    result.reserve(text.size());
    for (size_t offset = 0; offset < text.size();) {
        auto decoded = decode_utf8_at(text, offset);
        result.push_back(decoded.code_point);
        offset += decoded.length;
    }
    return result;
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char32_t c : text)
        append_utf8(result, c);
    return result;
}

std::string ascii_lowercase(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    return result;
}

bool is_valid_name_code_point(char32_t c, bool first)
{
    if (c < 0x80) {
        if (c == U'$' || c == U'_' || is_ascii_alpha(c))
            return true;
        return !first && is_ascii_digit(c);
    }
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
