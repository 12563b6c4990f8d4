#pragma once

#include <string_view>

namespace velka::update {

// The standard reason phrase of an HTTP status code, or an empty text for a code without one.
std::string_view status_reason(unsigned status);

}
