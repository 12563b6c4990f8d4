#pragma once

#include "lib/result/result.h"

#include <cstdint>
#include <span>
#include <string>

namespace velka::z85 {

// Encodes bytes in the Z85 alphabet, four bytes (read big-endian) to five digits, most
// significant first. The length must be a multiple of four.
Result<std::string> encode(std::span<std::uint8_t const> bytes);

}
