// Arbitrary accelerator texts. A text that parses must give a known modifier set and a key in
// its canonical name, and writing that accelerator out again must parse to the same value.

#include "platform/accelerator.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    auto parsed = velka::platform::parse_accelerator(text);
    if (!parsed)
        return 0;
    auto const& accelerator = *parsed;
    constexpr unsigned all_modifiers = 0xf;
    if (accelerator.key.empty() || (accelerator.modifiers & ~all_modifiers) != 0)
        std::abort();

    std::string written;
    char const* const names[] = { "Ctrl+", "Shift+", "Alt+", "Super+" };
    for (unsigned bit = 0; bit < 4; ++bit) {
        if (accelerator.modifiers & (1u << bit))
            written += names[bit];
    }
    written += accelerator.key;
    auto again = velka::platform::parse_accelerator(written);
    if (!again || !(*again == accelerator))
        std::abort();
    return 0;
}
