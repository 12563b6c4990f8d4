#include "platform/handoff_payload.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

// The first byte chooses the kind (the two read forms and one ignored kind); the rest is
// the payload. What the 1543 writer makes from a decoded hand-off must read back the same.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    static constexpr std::uint32_t kinds[] = { 1542, 1543, 7 };
    std::uint32_t const kind = kinds[data[0] % 3];
    std::span<std::uint8_t const> payload(data + 1, size - 1);
    // A first byte with its high bit set asks for a payload past the bound, which no kind reads.
    if (data[0] & 0x80) {
        static std::vector<std::uint8_t> const past_the_bound(velka::platform::max_handoff_payload_bytes + 1, 'a');
        if (velka::platform::decode_handoff(kind, past_the_bound))
            std::abort();
        return 0;
    }
    auto handoff = velka::platform::decode_handoff(kind, payload);
    if (kind == 7) {
        if (handoff)
            std::abort();
        return 0;
    }
    if (!handoff)
        std::abort();
    auto encoded = velka::platform::encode_handoff(handoff->working_directory, handoff->arguments);
    if (velka::platform::decode_handoff(1543, encoded) != handoff)
        std::abort();
    return 0;
}
