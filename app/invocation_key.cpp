/*
 * Makes a random text key; Z85 needs a length divisible by 4, which 16 is.
 */
#include "app/invocation_key.h"
#include "lib/z85/z85.h"

#include <sodium.h>

#include <array>

namespace velka::app {

std::string make_invocation_key()
{
    std::array<std::uint8_t, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    return z85::encode(bytes).value();
}

}
