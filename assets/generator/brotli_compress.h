#pragma once

#include "lib/result/result.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace velka::assets::generator {

// Compresses at the highest quality: the build pays once, the program only decodes.
Result<std::vector<std::uint8_t>> brotli_compress(std::string_view content);

}
