#pragma once

#include <string>
#include <string_view>

namespace velka::urlpattern {

// Punycode (RFC 3492) encoding of one label, without the "xn--" prefix.
std::string punycode_encode(std::u32string_view label);

}
