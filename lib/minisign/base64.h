#pragma once

#include "lib/result/result.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace velka::minisign {

// Decodes standard Base64 with padding and no whitespace, the encoding of every layer of the
// key and signature texts.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// Splits a key or signature file into its lines; a carriage return before a line feed belongs
// to the line ending, as in files written on Windows.
std::vector<std::string_view> split_lines(std::string_view text);

}
