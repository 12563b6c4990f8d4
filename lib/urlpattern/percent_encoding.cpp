/*
 * Turns code points into UTF-8 percent escapes, and escapes back into bytes. percent_encode hands
 * each code point to append_percent_encoded, which asks in_percent_encode_set whether to copy or
 * escape it. Decoding works on bytes and does not check that the result is valid UTF-8.
 */
#include "lib/urlpattern/percent_encoding.h"

#include "lib/urlpattern/unicode.h"

namespace velka::urlpattern {

bool in_percent_encode_set(char32_t c, PercentEncodeSet set)
{
    if (c < 0x20 || c > 0x7E)
        return true;
    auto in = [c](std::u32string_view characters) { return characters.find(c) != std::u32string_view::npos; };
    // The sets are not strictly nested: Query lacks the backtick of Fragment, and Path lacks the
    // apostrophe of SpecialQuery. None holds '%', so an existing escape such as %41 passes through
    // encoding unchanged.
    switch (set) {
    case PercentEncodeSet::C0Control:
        return false;
    case PercentEncodeSet::Fragment:
        return in(U" \"<>`");
    case PercentEncodeSet::Query:
        return in(U" \"#<>");
    case PercentEncodeSet::SpecialQuery:
        return in(U" \"#<>'");
    case PercentEncodeSet::Path:
        return in(U" \"#<>?^`{}");
    case PercentEncodeSet::Userinfo:
        return in(U" \"#<>?^`{}/:;=@[\\]|");
    }
    return false;
}

void append_percent_encoded(std::string& out, char32_t c, PercentEncodeSet set)
{
    if (!in_percent_encode_set(c, set)) {
        out.push_back(static_cast<char>(c));
        return;
    }
    // U+00E9 is the two bytes C3 A9 in UTF-8 and comes out as %C3%A9.
    std::string bytes;
    utf8::append(bytes, c);
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned char byte : bytes) {
        out.push_back('%');
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 0xF]);
    }
}

std::string percent_encode(std::u32string_view text, PercentEncodeSet set)
{
    std::string result;
    for (char32_t c : text)
        append_percent_encoded(result, c, set);
    return result;
}

std::string percent_decode(std::string_view text)
{
    auto hex_value = [](char c) { return is_ascii_digit(static_cast<unsigned char>(c)) ? c - '0' : ascii_lower(static_cast<unsigned char>(c)) - 'a' + 10; };
    std::string result;
    for (size_t index = 0; index < text.size(); ++index) {
        // A '%' without two hex digits after it, as in "%2" or "%zz", is copied as it stands.
        if (text[index] == '%' && index + 2 < text.size()
            && is_ascii_hex_digit(static_cast<unsigned char>(text[index + 1])) && is_ascii_hex_digit(static_cast<unsigned char>(text[index + 2]))) {
            result.push_back(static_cast<char>(hex_value(text[index + 1]) * 16 + hex_value(text[index + 2])));
            index += 2;
            continue;
        }
        result.push_back(text[index]);
    }
    return result;
}

}
