#pragma once

#include "lib/result/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace velka::bounded_json {

// Parses JSON text whose arrays and objects nest at most max_depth levels deep. A document
// parses without recursion, but copying, comparing or writing it recurses once per level, so
// input from outside is refused before it can reach any of that.
Result<nlohmann::json> parse(std::string_view text, std::size_t max_depth);

// Whether the text's arrays and objects nest deeper than max_depth, counted from its brackets
// outside strings without parsing it; exact for a well-formed text.
bool nests_deeper_than(std::string_view text, std::size_t max_depth);

// Feeds JSON text to an event handler under the same bound; for readers that judge the text as
// it comes (duplicate members, exact integer ranges) rather than through a parsed document. The
// text fails when the handler refuses an event, when it is malformed, or when it nests too deep.
Result<> sax_parse(std::string_view text, nlohmann::json_sax<nlohmann::json>& handler, std::size_t max_depth);

// Writes a value as compact JSON text without throwing: texts from outside may hold bytes that
// are not UTF-8, which come out as U+FFFD.
std::string text(nlohmann::json const& value);

}
