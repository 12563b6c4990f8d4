#pragma once

#include "lib/result/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace velka::bounded_json {

enum class DuplicateMembers {
    None,
    Present,
};

// A JSON value together with whether any of its objects named a member twice, which the DOM
// alone cannot tell: it keeps one of the two.
struct JsonDocument {
    nlohmann::json value;
    DuplicateMembers duplicates { DuplicateMembers::None };
};

// Fails with not_json_message when the text is not JSON, and when it nests deeper than
// max_depth levels.
Result<JsonDocument> parse_document(std::string_view text, std::size_t max_depth, std::string const& not_json_message);

}
