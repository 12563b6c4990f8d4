#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velka::minisign {

using KeyId = std::array<std::uint8_t, 8>;

// The key identifier as the minisign tool prints it: the 8 bytes read as a little-endian
// number, in upper-case hexadecimal.
inline std::string key_id_to_hex(KeyId const& id)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        text += digits[*it >> 4];
        text += digits[*it & 0xF];
    }
    return text;
}

}
