#pragma once

#include "lib/urlpattern/pattern_parser.h"
#include "lib/urlpattern/regex.h"

#include <string>
#include <string_view>
#include <vector>

namespace velka::urlpattern {

// One compiled component of a URL pattern: its pattern string as the pattern reports it, the
// regular expression it matches with, and the names of that expression's groups in order.
struct Component {
    std::string pattern_string;
    Regex regex;
    std::vector<std::string> group_names;
    bool has_regexp_groups { false };

    static Result<Component> compile(std::string_view input, EncodingCallback, PatternOptions const&, CaseSensitivity = CaseSensitivity::Sensitive);

    // Whether the component accepts one of the special schemes; meaningful for a protocol.
    bool matches_special_scheme() const;
};

}
