#pragma once

#include "lib/result/result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velka::utf8 {

inline constexpr char32_t replacement_character = 0xFFFD;

// One step of decoding: a well-formed sequence and its code point, or the maximal subpart of an
// ill-formed one (the longest prefix of a sequence that could still have become well-formed, at
// least one byte), which stands for one U+FFFD. Overlong forms, surrogates and code points above
// U+10FFFF are ill-formed. Counting ill-formed input this way is what the WHATWG decoder and
// Unicode's "best practice" do, so every decoder agrees on how many replacements a text gets.
struct Sequence {
    char32_t code_point;
    std::size_t length;
    bool well_formed;
};

// The sequence that starts at the offset; the offset must lie inside the bytes.
Sequence next_sequence(std::string_view bytes, std::size_t offset);

// Lossy decoding: every maximal ill-formed subpart becomes U+FFFD.
std::u32string decode_lossy(std::string_view bytes);
// The same, written back as UTF-8: the bytes made into valid text.
std::string to_valid_utf8(std::string_view bytes);

// The longest beginning of the text that holds at most max_bytes and ends at the end of a whole
// sequence (an ill-formed subpart counts as one sequence), so that a cut never splits a character.
std::string_view cut_to_bytes(std::string_view bytes, std::size_t max_bytes);

// Strict decoding: ill-formed input is an error.
Result<std::u32string> decode_strict(std::string_view bytes);

void append(std::string& out, char32_t code_point);
std::string encode(std::u32string_view code_points);

// UTF-16 as UTF-8, with U+FFFD for each code unit that is not part of a valid pair: Windows keeps
// file names as UTF-16 without checking that they are valid. Any 16-bit code unit type serves
// (char16_t, and wchar_t on Windows).
template<typename CodeUnit>
std::string from_utf16_lossy(std::basic_string_view<CodeUnit> units)
{
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        auto unit = static_cast<char32_t>(units[i]) & 0xFFFF;
        bool high = unit >= 0xD800 && unit <= 0xDBFF;
        bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < units.size()) {
            auto next = static_cast<char32_t>(units[i + 1]) & 0xFFFF;
            if (next >= 0xDC00 && next <= 0xDFFF) {
                append(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        append(text, high || low ? replacement_character : unit);
    }
    return text;
}

}
