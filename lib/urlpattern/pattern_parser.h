#pragma once

#include "lib/result/result.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::urlpattern {

enum class PartType {
    FixedText,
    Regexp,
    SegmentWildcard,
    FullWildcard,
};

enum class PartModifier {
    None,
    Optional,
    ZeroOrMore,
    OneOrMore,
};

struct Part {
    PartType type;
    std::string value;
    PartModifier modifier { PartModifier::None };
    std::string name;
    std::string prefix;
    std::string suffix;
};

// How one component splits into segments: the delimiter ends a segment wildcard, and the
// prefix code point is the one that a group takes as its automatic prefix. Both are one code
// point or empty.
struct PatternOptions {
    std::string delimiter;
    std::string prefix;
};

inline PatternOptions default_pattern_options() { return {}; }
inline PatternOptions hostname_pattern_options() { return { ".", "" }; }
inline PatternOptions pathname_pattern_options() { return { "/", "/" }; }

using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parse_pattern_string(std::string_view input, PatternOptions const&, EncodingCallback);

struct RegularExpressionAndNames {
    std::string regular_expression;
    std::vector<std::string> names;
};
RegularExpressionAndNames generate_regular_expression_and_names(std::vector<Part> const&, PatternOptions const&);
std::string generate_pattern_string(std::vector<Part> const&, PatternOptions const&);

std::string escape_pattern_string(std::string_view);
std::string escape_regexp_string(std::string_view);

}
