// Texts that a page posts to the Windows web view reach the envelope split first. Nothing may
// crash, and an accepted text must be exactly the reply id in its one decimal form, a space and
// the call.
#include "platform/windows/page_envelope.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto envelope = velka::platform::windows_backend::split_page_envelope(text);
    if (envelope && std::to_string(envelope->reply_id) + " " + std::string(envelope->call) != text)
        std::abort();
    return 0;
}
