#pragma once

#include "lib/utf8/ascii_case.h"
#include "lib/utf8/utf8.h"

#include <string>
#include <string_view>

namespace velka::urlpattern {

inline bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool is_ascii_alpha(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
inline bool is_ascii_alphanumeric(char32_t c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
inline bool is_ascii_hex_digit(char32_t c) { return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'); }
inline char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 0x20 : c; }
inline char32_t ascii_upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - 0x20 : c; }
using utf8::ascii_lowercase;

// Whether a code point may appear in a group name; the first code point follows the rules of
// the start of an identifier. Non-ASCII code points are judged by a compact table of the ranges
// that are not identifier characters (spaces, punctuation, symbols), not by the full Unicode
// identifier properties.
bool is_valid_name_code_point(char32_t, bool first);

}
