#pragma once

#include <string>
#include <string_view>

namespace velka::instance {

// The text as valid UTF-8: every maximal invalid subpart becomes one U+FFFD, as the UTF-8
// decoders of the web platform do it.
std::string to_lossy_utf8(std::string_view bytes);

}
