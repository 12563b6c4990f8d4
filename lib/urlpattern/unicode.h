#pragma once

#include <string>
#include <string_view>

namespace velka::urlpattern {

// UTF-8 <-> code points. Input that is not well-formed UTF-8 decodes to U+FFFD for each bad
// byte, the way a browser turns bytes into a USVString.
std::u32string decode_utf8(std::string_view);
std::string encode_utf8(std::u32string_view);
void append_utf8(std::string&, char32_t);

struct DecodedCodePoint {
    char32_t code_point;
    size_t length;
};
DecodedCodePoint decode_utf8_at(std::string_view, size_t offset);

inline bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool is_ascii_alpha(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
inline bool is_ascii_alphanumeric(char32_t c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
inline bool is_ascii_hex_digit(char32_t c) { return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'); }
inline char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 0x20 : c; }
inline char32_t ascii_upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - 0x20 : c; }
std::string ascii_lowercase(std::string_view);

// Whether a code point may appear in a group name; the first code point follows the rules of
// the start of an identifier. Non-ASCII code points are judged by a compact table of the ranges
// that are not identifier characters (spaces, punctuation, symbols), not by the full Unicode
// identifier properties.
bool is_valid_name_code_point(char32_t, bool first);

}
