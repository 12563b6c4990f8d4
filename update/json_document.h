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

// Fails when the text is not JSON, or when it nests deeper than a manifest has any use for.
Result<JsonDocument> parse_json_document(std::string_view text);

}
