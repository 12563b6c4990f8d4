#include "lib/glob/glob.h"
#include "lib/utf8/utf8.h"

#include <algorithm>
#include <string>

namespace velka {

namespace {

// A label as code points. The bytes of an ill-formed sequence each stand for themselves, mapped
// above the Unicode range: two different labels never decode alike, and no stray byte can pass
// for a character that a pattern names.
std::u32string label_characters(std::string_view label)
{
    std::u32string characters;
    characters.reserve(label.size());
    for (std::size_t offset = 0; offset < label.size();) {
        auto const sequence = utf8::next_sequence(label, offset);
        if (sequence.well_formed) {
            characters.push_back(sequence.code_point);
        } else {
            for (std::size_t index = 0; index < sequence.length; ++index)
                characters.push_back(0x110000 + static_cast<unsigned char>(label[offset + index]));
        }
        offset += sequence.length;
    }
    return characters;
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
    auto decoded = utf8::decode_strict(pattern);
    if (!decoded)
        return failure("Glob pattern is not UTF-8 text: " + decoded.error().message);
    auto const& characters = *decoded;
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
    auto characters = label_characters(label);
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
