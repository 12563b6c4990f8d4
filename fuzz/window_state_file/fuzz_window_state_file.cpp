#include "window_state/window_state_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Any text either fails to read or yields records that the writer writes and the reader reads
// back unchanged.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto states = velka::window_state::read_window_state_file(text);
    if (!states)
        return 0;
    auto again = velka::window_state::read_window_state_file(velka::window_state::write_window_state_file(*states));
    if (!again || *again != *states)
        std::abort();
    return 0;
}
