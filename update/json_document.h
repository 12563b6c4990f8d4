#pragma once

#include "lib/result/result.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace velka::update {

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

// Fails only when the text is not JSON.
Result<JsonDocument> parse_json_document(std::string_view text);

}
