#include "lib/glob/glob.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The input is a pattern, a zero byte, and a label; without a zero byte the input is matched
// against itself as well.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view input(reinterpret_cast<char const*>(data), size);
    auto separator = input.find('\0');
    auto pattern = input.substr(0, separator);
    auto label = separator == std::string_view::npos ? input : input.substr(separator + 1);
    auto glob = velka::Glob::create(pattern);
    if (glob) {
        (void)glob->matches(label);
        (void)glob->matches(pattern);
    }
    return 0;
}
