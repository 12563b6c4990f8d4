// Suggested download names come from the server: whatever they hold, the saved name is one
// plain file name inside the downloads folder.
#include "platform/shared/download_name.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string suggested(reinterpret_cast<char const*>(data), size);
    std::string name = velka::platform::safe_download_name(suggested);
    bool const plain = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos && name.front() != '.' && name.size() <= 255;
    if (!plain)
        std::abort();
    auto numbered = velka::platform::free_download_name(suggested, [](std::string const& candidate) {
        return candidate.size() % 3 != 0;
    });
    if (numbered && numbered->find('/') != std::string::npos)
        std::abort();
    return 0;
}
