#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velka::update {

// The announced length of a download: an optional "+", then decimal digits that fit in 64 bits.
// Anything else (spaces, other characters, bytes outside ASCII, a lone sign) announces no length.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}
