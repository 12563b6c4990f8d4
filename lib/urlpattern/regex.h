#pragma once

#include "lib/result/result.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::urlpattern {

enum class CaseSensitivity {
    Sensitive,
    Insensitive,
};

// A regular expression in the ECMAScript syntax with the "v" flag (Unicode sets), as the URL
// Pattern standard compiles its components. The matcher is a backtracking machine with an
// explicit stack, so the length of the input never deepens the native stack, and it remembers
// the states that already failed, so that matching takes time linear in the input for every
// expression whose loops cannot match the empty string. Backreferences, lookaround assertions,
// named groups, property escapes and string literals in classes are refused as unsupported.
class Regex {
public:
    static Result<Regex> create(std::string_view pattern, CaseSensitivity = CaseSensitivity::Sensitive);

    // Runs the expression like RegExpBuiltinExec with lastIndex 0: the first match found when
    // trying each start position in turn. Element 0 is the whole match; a capture that took no
    // part in the match is empty.
    using Captures = std::vector<std::optional<std::string>>;
    std::optional<Captures> exec(std::string_view input) const;
    bool test(std::string_view input) const { return exec(input).has_value(); }

    size_t capture_count() const;

    struct Program;

private:
    explicit Regex(std::shared_ptr<Program const> program)
        : m_program(std::move(program))
    {
    }

    std::shared_ptr<Program const> m_program;
};

}
