/*
 * Parses a component's pattern once into parts and derives the rest from them: the regular
 * expression with its group names, the pattern string and the flag for regular expression groups.
 */
#include "lib/urlpattern/component.h"

#include <algorithm>

namespace velka::urlpattern {

Result<Component> Component::compile(std::string_view input, EncodingCallback callback, PatternOptions const& options, CaseSensitivity case_sensitivity)
{
    auto parts = TRY(parse_pattern_string(input, options, callback));
    auto generated = generate_regular_expression_and_names(parts, options);
    auto regex = Regex::create(generated.regular_expression, case_sensitivity);
    if (!regex)
        return failure("Invalid regular expression in pattern: " + regex.error().message);
    bool has_regexp_groups = std::any_of(parts.begin(), parts.end(), [](Part const& part) { return part.type == PartType::Regexp; });
    return Component { generate_pattern_string(parts, options), std::move(*regex), std::move(generated.names), has_regexp_groups };
}

bool Component::matches_special_scheme() const
{
    // The schemes are tested against the compiled expression, so a pattern such as "http{s}?" or
    // "*" counts as special too.
    for (auto scheme : { "ftp", "file", "http", "https", "ws", "wss" }) {
        if (regex.test(scheme))
            return true;
    }
    return false;
}

}
