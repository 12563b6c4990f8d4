// Arbitrary response heads. Every header found has a name of visible characters without a colon,
// and a value with no control character but tabs and no blank at either end.

#include "platform/shared/response_head.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const head(reinterpret_cast<char const*>(data), size);
    for (auto const& header : velka::platform::parse_response_headers(head)) {
        if (header.name.empty() || header.name.find_first_of(": \t\r\n") != std::string::npos)
            std::abort();
        for (char c : header.value) {
            if ((static_cast<unsigned char>(c) < ' ' && c != '\t') || c == 0x7f)
                std::abort();
        }
        if (!header.value.empty() && (header.value.front() == ' ' || header.value.back() == ' ' || header.value.front() == '\t'
                || header.value.back() == '\t'))
            std::abort();
    }
    return 0;
}
