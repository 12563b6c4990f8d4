#pragma once

#include "lib/result/result.h"

#include <string_view>
#include <vector>

namespace velka {

// A glob pattern matched against a whole label: "*" matches any run of characters, "?" one
// character, and "[...]" one character of a class ("a-z" ranges, "!" or "^" first to negate,
// "]" first to stand for itself). Labels are plain words, so "/" has no special meaning. A pattern
// must be UTF-8 text; a label may hold any bytes, and ill-formed ones match only "*", "?" and
// negated classes, byte by byte.
class Glob {
public:
    static Result<Glob> create(std::string_view pattern);

    bool matches(std::string_view label) const;

private:
    struct Range {
        char32_t first;
        char32_t last;
    };
    enum class Kind {
        Literal,
        AnyCharacter,
        AnyRun,
        Class,
    };
    struct Token {
        Kind kind;
        char32_t literal { 0 };
        bool negated { false };
        std::vector<Range> ranges;

        bool accepts(char32_t) const;
    };

    explicit Glob(std::vector<Token> tokens)
        : m_tokens(std::move(tokens))
    {
    }

    std::vector<Token> m_tokens;
};

}
