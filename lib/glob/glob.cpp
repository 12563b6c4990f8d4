#include "lib/glob/glob.h"

#include <algorithm>
#include <string>

namespace velka {

namespace {

// Decodes UTF-8 into code points; a byte that does not start a well-formed sequence stands for
// itself, so that every label and every pattern has a decoding and two different byte strings
// never compare equal.
std::u32string decode_utf8(std::string_view text)
{
    std::u32string result;
    size_t index = 0;
    while (index < text.size()) {
        auto lead = static_cast<unsigned char>(text[index]);
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        char32_t code_point = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool well_formed = length != 0 && index + length <= text.size();
        for (size_t offset = 1; well_formed && offset < length; ++offset) {
            auto continuation = static_cast<unsigned char>(text[index + offset]);
            well_formed = (continuation & 0xC0) == 0x80;
            code_point = (code_point << 6) | (continuation & 0x3F);
        }
        if (!well_formed) {
            // Raw bytes are mapped above the Unicode range to keep them apart from real characters.
            result.push_back(0x110000 + lead);
            ++index;
            continue;
        }
        result.push_back(code_point);
        index += length;
    }
    return result;
}

}

bool Glob::Token::accepts(char32_t character) const
{
    switch (kind) {
    case Kind::Literal:
        return character == literal;
    case Kind::AnyCharacter:
        return true;
    case Kind::Class: {
        bool in_class = std::any_of(ranges.begin(), ranges.end(), [&](Range const& range) {
            return range.first <= character && character <= range.last;
        });
        return in_class != negated;
    }
    case Kind::AnyRun:
        break;
    }
    return false;
}

Result<Glob> Glob::create(std::string_view pattern)
{
    auto characters = decode_utf8(pattern);
    std::vector<Token> tokens;
    size_t index = 0;
    while (index < characters.size()) {
        char32_t character = characters[index++];
        if (character == U'*') {
            // Consecutive stars match what one star matches; folding them keeps matching linear.
            if (tokens.empty() || tokens.back().kind != Kind::AnyRun)
                tokens.push_back(Token { .kind = Kind::AnyRun });
            continue;
        }
        if (character == U'?') {
            tokens.push_back(Token { .kind = Kind::AnyCharacter });
            continue;
        }
        if (character != U'[') {
            tokens.push_back(Token { .kind = Kind::Literal, .literal = character });
            continue;
        }
        Token token { .kind = Kind::Class };
        if (index < characters.size() && (characters[index] == U'!' || characters[index] == U'^')) {
            token.negated = true;
            ++index;
        }
        size_t class_start = index;
        bool closed = false;
        while (index < characters.size()) {
            char32_t first = characters[index];
            if (first == U']' && index != class_start) {
                closed = true;
                ++index;
                break;
            }
            ++index;
            char32_t last = first;
            if (index + 1 < characters.size() && characters[index] == U'-' && characters[index + 1] != U']') {
                last = characters[index + 1];
                index += 2;
                if (last < first)
                    return failure("Glob pattern has a reversed range in a character class: " + std::string(pattern));
            }
            token.ranges.push_back(Range { first, last });
        }
        if (!closed)
            return failure("Glob pattern has an unclosed character class: " + std::string(pattern));
        tokens.push_back(std::move(token));
    }
    return Glob { std::move(tokens) };
}

bool Glob::matches(std::string_view label) const
{
    // The classic greedy matcher with one resumption point: when a token fails, the most recent
    // star takes one more character and matching resumes after it. Earlier stars never need to
    // move again, so the work stays proportional to pattern length times label length.
    auto characters = decode_utf8(label);
    size_t token_index = 0;
    size_t character_index = 0;
    std::optional<size_t> star_token;
    size_t star_character = 0;
    while (character_index < characters.size()) {
        if (token_index < m_tokens.size() && m_tokens[token_index].kind == Kind::AnyRun) {
            star_token = token_index++;
            star_character = character_index;
            continue;
        }
        if (token_index < m_tokens.size() && m_tokens[token_index].accepts(characters[character_index])) {
            ++token_index;
            ++character_index;
            continue;
        }
        if (!star_token)
            return false;
        token_index = *star_token + 1;
        character_index = ++star_character;
    }
    while (token_index < m_tokens.size() && m_tokens[token_index].kind == Kind::AnyRun)
        ++token_index;
    return token_index == m_tokens.size();
}

}
