/*
 * Copies well-formed sequences through and puts a replacement character for the rest, in one
 * forward pass. The loop classifies the bytes at each offset and advances by the reported length,
 * at least one byte, so it ends.
 */
#include "instance/lossy_utf8.h"

#include <cstdint>

namespace velka::instance {

static constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The length of the well-formed sequence that starts at the offset, or 0 when the bytes there
// are a maximal invalid subpart; then `invalid_length` tells how many bytes that subpart holds.
static size_t valid_sequence_length(std::string_view bytes, size_t offset, size_t& invalid_length)
{
    auto byte = [&](size_t i) { return static_cast<std::uint8_t>(bytes[offset + i]); };
    std::uint8_t const lead = byte(0);
    invalid_length = 1;
    if (lead < 0x80)
        return 1;

    size_t needed = 0;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        // The narrowed bounds hold for the second byte only: E0 80 would be overlong, ED A0 a
        // surrogate, F4 90 beyond U+10FFFF.
        if (lead == 0xE0)
            lower = 0xA0;
        if (lead == 0xED)
            upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0)
            lower = 0x90;
        if (lead == 0xF4)
            upper = 0x8F;
    } else {
        // 80 to C1 and F5 to FF never start a sequence.
        return 0;
    }

    for (size_t i = 1; i <= needed; ++i) {
        if (offset + i >= bytes.size())
            return 0;
        std::uint8_t const continuation = byte(i);
        if (continuation < lower || continuation > upper)
            return 0;
        lower = 0x80;
        upper = 0xBF;
        // For E2 82 41 this stays at 2: one replacement covers E2 82, and 41 is read afresh.
        invalid_length = i + 1;
    }
    return needed + 1;
}

std::string to_lossy_utf8(std::string_view bytes)
{
    std::string text;
    // Only a first estimate: a stray byte grows to three.
    text.reserve(bytes.size());
    size_t offset = 0;
    while (offset < bytes.size()) {
        size_t invalid_length = 1;
        size_t const length = valid_sequence_length(bytes, offset, invalid_length);
        if (length == 0) {
            text += replacement_character;
            offset += invalid_length;
            continue;
        }
        text += bytes.substr(offset, length);
        offset += length;
    }
    return text;
}

}
