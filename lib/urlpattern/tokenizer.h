#pragma once

#include "lib/result/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace velka::urlpattern {

enum class TokenType {
    Open,
    Close,
    Regexp,
    Name,
    Char,
    EscapedChar,
    OtherModifier,
    Asterisk,
    End,
    InvalidChar,
};

struct Token {
    TokenType type;
    // Position of the token in the input, in code points.
    size_t index;
    std::u32string value;
};

enum class TokenizePolicy {
    Strict,
    Lenient,
};

// Splits a pattern string into tokens; a strict tokenizer fails where a lenient one emits an
// invalid-char token.
Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy);

}
