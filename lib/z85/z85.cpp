/*
 * Writes each group of four bytes as one 32-bit number in base 85; empty input gives empty text.
 */
#include "lib/z85/z85.h"

namespace velka::z85 {

static constexpr char const alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

Result<std::string> encode(std::span<std::uint8_t const> bytes)
{
    if (bytes.size() % 4 != 0)
        return failure("Z85 input must be a multiple of four bytes long");
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t offset = 0; offset < bytes.size(); offset += 4) {
        std::uint32_t value = (std::uint32_t(bytes[offset]) << 24) | (std::uint32_t(bytes[offset + 1]) << 16)
            | (std::uint32_t(bytes[offset + 2]) << 8) | std::uint32_t(bytes[offset + 3]);
        char digits[5];
        // Remainders come out least significant first, so the digits are filled from the end. Five
        // are enough, as 85^5 exceeds 2^32. Bytes 00 00 00 55 make 85, written "00010".
        for (int i = 4; i >= 0; --i) {
            digits[i] = alphabet[value % 85];
            value /= 85;
        }
        text.append(digits, 5);
    }
    return text;
}

}
