#include "main/invocation_key.h"
#include "lib/z85/z85.h"

#include <sodium.h>

#include <array>
#include <cstdlib>

namespace velka::program {

std::string make_invocation_key()
{
    // The first use of the library in the process; it makes the random source safe to share
    // between threads from here on.
    if (sodium_init() < 0)
        std::abort();
    std::array<std::uint8_t, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    return z85::encode(bytes).value();
}

}
