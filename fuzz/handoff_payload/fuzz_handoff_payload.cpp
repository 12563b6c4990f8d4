#include "platform/handoff_payload.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

// The first two bytes choose the kind (the two read forms and one ignored kind); the rest is
// the payload. What the 1543 writer makes from a decoded hand-off must read back the same.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    static constexpr std::uint32_t kinds[] = { 1542, 1543, 7 };
    std::uint32_t const kind = kinds[data[0] % 3];
    std::span<std::uint8_t const> payload(data + 1, size - 1);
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
