#pragma once

#include <string>
#include <string_view>

namespace velka::update::install {

// Lower-cases UTF-8 text by the full Unicode mappings that hold in every context (capital I with
// a dot above becomes i and a combining dot). Bytes that are not valid UTF-8 become U+FFFD, one
// for each byte. The final-sigma rule, which depends on the neighbouring letters, is not applied.
std::string to_lower_utf8(std::string_view text);

}
