#pragma once

#include "lib/result/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace velka::bounded_json {

// Parses JSON text whose arrays and objects nest at most max_depth levels deep. A document
// parses without recursion, but copying, comparing or writing it recurses once per level, so
// input from outside is refused before it can reach any of that.
Result<nlohmann::json> parse(std::string_view text, std::size_t max_depth);

}
