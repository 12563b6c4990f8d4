#include "lib/utf8/utf8.h"

#include <cstdint>

namespace velka::utf8 {

Sequence next_sequence(std::string_view bytes, std::size_t offset)
{
    auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[offset + index]); };
    std::uint8_t const lead = byte(0);
    if (lead < 0x80)
        return { lead, 1, true };

    std::size_t length = 0;
    char32_t code_point = 0;
    // The second byte's range is narrower after some leads: that is what rules out overlong
    // forms, surrogates and code points beyond U+10FFFF without decoding them first.
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        // E0 80 80 would be an overlong form: 0x80 lies below 0xA0, so the lead alone is reported
        // as ill-formed, with length 1.
        lower = lead == 0xE0 ? 0xA0 : 0x80;
        upper = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        lower = lead == 0xF0 ? 0x90 : 0x80;
        upper = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF cannot start a sequence.
        return { replacement_character, 1, false };
    }

    for (std::size_t index = 1; index < length; ++index) {
        // The bounds test must come before the byte is read. The returned length leaves out the
        // byte that failed, so the caller examines it again as a lead: E2 82 41 gives one U+FFFD
        // of length 2, then "A".
        if (offset + index >= bytes.size() || byte(index) < lower || byte(index) > upper)
            return { replacement_character, index, false };
        code_point = (code_point << 6) | (byte(index) & 0x3F);
        // Only the second byte has a narrowed range; later ones take the full 0x80 to 0xBF.
        lower = 0x80;
        upper = 0xBF;
    }
    return { code_point, length, true };
}

std::u32string decode_lossy(std::string_view bytes)
{
    std::u32string code_points;
    // No sequence yields more than one code point per byte, so this capacity is enough.
    code_points.reserve(bytes.size());
    for (std::size_t offset = 0; offset < bytes.size();) {
        auto const sequence = next_sequence(bytes, offset);
        code_points.push_back(sequence.code_point);
        offset += sequence.length;
    }
    return code_points;
}

std::string_view cut_to_bytes(std::string_view bytes, std::size_t max_bytes)
{
    if (bytes.size() <= max_bytes)
        return bytes;
    std::size_t end = 0;
    while (end < bytes.size()) {
        auto const length = next_sequence(bytes, end).length;
        if (length > max_bytes - end)
            break;
        end += length;
    }
    return bytes.substr(0, end);
}

std::string to_valid_utf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    std::size_t valid_start = 0;
    for (std::size_t offset = 0; offset < bytes.size();) {
        auto const sequence = next_sequence(bytes, offset);
        if (!sequence.well_formed) {
            // Well-formed stretches are copied whole, and only when an ill-formed sequence
            // interrupts them.
            text += bytes.substr(valid_start, offset - valid_start);
            append(text, replacement_character);
            valid_start = offset + sequence.length;
        }
        offset += sequence.length;
    }
    // Copies the last stretch; it is empty if the text ended in an ill-formed sequence.
    text += bytes.substr(valid_start);
    return text;
}

Result<std::u32string> decode_strict(std::string_view bytes)
{
    std::u32string code_points;
    code_points.reserve(bytes.size());
    for (std::size_t offset = 0; offset < bytes.size();) {
        auto const sequence = next_sequence(bytes, offset);
        if (!sequence.well_formed)
            return failure("the text is not valid UTF-8 at byte " + std::to_string(offset));
        code_points.push_back(sequence.code_point);
        offset += sequence.length;
    }
    return code_points;
}

void append(std::string& out, char32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        // U+20AC gives E2 82 AC: its top four bits go into the lead, then six bits into each
        // following byte.
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

std::string encode(std::u32string_view code_points)
{
    std::string text;
    text.reserve(code_points.size());
    for (char32_t code_point : code_points)
        append(text, code_point);
    return text;
}

}
