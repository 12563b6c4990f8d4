#pragma once

#include <string>
#include <string_view>

namespace velka::assets {

// Decodes %XX escapes (an escape that is not two hexadecimal digits stays as written) and
// reads the result as UTF-8, with U+FFFD for every invalid sequence.
std::string percent_decode(std::string_view text);

// The asset key of a request path: "/" + its segments joined by "/". Both "/" and "\" separate
// segments; empty and "." segments are dropped, ".." stays a literal segment (a key never leaves
// the table, so there is nothing for it to climb out of).
std::string asset_key(std::string_view path);

}
