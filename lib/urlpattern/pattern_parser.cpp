/*
 * Converts pattern text into a list of parts, and that list into a regular expression or back into
 * pattern text. The parser gathers literal text until a group interrupts it, passes it through the
 * encoding callback and stores it as one part; each group becomes a part with its own prefix,
 * suffix and modifier. Wildcard parts carry no expression of their own, so both generators rebuild
 * it from the options and need the same options the parts were parsed with.
 */
#include "lib/urlpattern/pattern_parser.h"

#include "lib/urlpattern/tokenizer.h"
#include "lib/urlpattern/unicode.h"

#include <algorithm>
#include <optional>

namespace velka::urlpattern {

namespace {

constexpr std::string_view full_wildcard_regexp_value = ".*";

// Works on bytes, which leaves multi-byte UTF-8 sequences whole as long as the special characters
// are ASCII.
std::string escape_characters(std::string_view input, std::string_view special)
{
    std::string result;
    for (char c : input) {
        if (special.find(c) != std::string_view::npos)
            result.push_back('\\');
        result.push_back(c);
    }
    return result;
}

// For the delimiter "/" this gives "[^\/]+?". The parser also compares group expressions with this
// text, so both uses have to build it the same way.
std::string segment_wildcard_regexp(PatternOptions const& options)
{
    return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

std::string_view modifier_string(PartModifier modifier)
{
    switch (modifier) {
    case PartModifier::None:
        return "";
    case PartModifier::Optional:
        return "?";
    case PartModifier::ZeroOrMore:
        return "*";
    case PartModifier::OneOrMore:
        return "+";
    }
    return "";
}

// Holds the options by reference, so they must outlive the parser. run() moves the parts out and
// is meant to be called once.
class PatternParser {
public:
    PatternParser(std::vector<Token> tokens, PatternOptions const& options, EncodingCallback callback)
        : m_tokens(std::move(tokens))
        , m_options(options)
        , m_encoding_callback(callback)
        , m_segment_wildcard_regexp(segment_wildcard_regexp(options))
    {
    }

    Result<std::vector<Part>> run()
    {
        while (m_index < m_tokens.size()) {
            // A character is taken first because it may be the prefix of a group right behind it,
            // as the "/" in "/:id" is. If no group follows, it is handled as fixed text below.
            auto char_token = try_consume(TokenType::Char);
            auto name_token = try_consume(TokenType::Name);
            auto regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
            if (name_token || regexp_or_wildcard_token) {
                std::string prefix = char_token ? utf8::encode(char_token->value) : std::string();
                // Only the prefix named by the options sticks to a group without braces. In "a:id"
                // the "a" joins the fixed text instead, so a modifier does not apply to it.
                if (!prefix.empty() && prefix != m_options.prefix) {
                    m_pending_fixed_value += prefix;
                    prefix.clear();
                }
                TRY(maybe_add_part_from_pending_fixed_value());
                auto modifier_token = try_consume_modifier();
                TRY(add_part(prefix, name_token, regexp_or_wildcard_token, "", modifier_token));
                continue;
            }
            auto fixed_token = char_token;
            if (!fixed_token)
                fixed_token = try_consume(TokenType::EscapedChar);
            if (fixed_token) {
                m_pending_fixed_value += utf8::encode(fixed_token->value);
                continue;
            }
            // Braces let a group have whatever prefix and suffix it likes: "{a:id(x)b}?" makes all
            // of it optional.
            if (try_consume(TokenType::Open)) {
                auto prefix = consume_text();
                name_token = try_consume(TokenType::Name);
                regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
                auto suffix = consume_text();
                if (!try_consume(TokenType::Close))
                    return failure("Invalid pattern: expected '}'");
                auto modifier_token = try_consume_modifier();
                TRY(add_part(prefix, name_token, regexp_or_wildcard_token, suffix, modifier_token));
                continue;
            }
            // What is left must be the end. A modifier with no group before it, such as the "+" in
            // "a+", or a stray "}" fails here.
            TRY(maybe_add_part_from_pending_fixed_value());
            if (!try_consume(TokenType::End))
                return failure("Invalid pattern: unexpected token");
        }
        return std::move(m_parts);
    }

private:
    std::optional<Token> try_consume(TokenType type)
    {
        if (m_index >= m_tokens.size() || m_tokens[m_index].type != type)
            return {};
        return m_tokens[m_index++];
    }

    std::optional<Token> try_consume_modifier()
    {
        if (auto token = try_consume(TokenType::OtherModifier))
            return token;
        return try_consume(TokenType::Asterisk);
    }

    std::optional<Token> try_consume_regexp_or_wildcard(std::optional<Token> const& name_token)
    {
        auto token = try_consume(TokenType::Regexp);
        // After a name a "*" is left for try_consume_modifier: ":id*" repeats the group, while
        // "a*" is an "a" followed by a wildcard.
        if (!name_token && !token)
            token = try_consume(TokenType::Asterisk);
        return token;
    }

    std::string consume_text()
    {
        std::string result;
        while (true) {
            auto token = try_consume(TokenType::Char);
            if (!token)
                token = try_consume(TokenType::EscapedChar);
            if (!token)
                return result;
            result += utf8::encode(token->value);
        }
    }

    // Literal text is gathered first so that the callback sees a whole run, not single characters.
    Result<> maybe_add_part_from_pending_fixed_value()
    {
        if (m_pending_fixed_value.empty())
            return {};
        auto encoded = TRY(m_encoding_callback(m_pending_fixed_value));
        m_pending_fixed_value.clear();
        m_parts.push_back(Part { .type = PartType::FixedText, .value = std::move(encoded) });
        return {};
    }

    Result<> add_part(std::string const& prefix, std::optional<Token> const& name_token, std::optional<Token> const& regexp_or_wildcard_token, std::string const& suffix, std::optional<Token> const& modifier_token)
    {
        auto modifier = PartModifier::None;
        if (modifier_token) {
            if (modifier_token->value == U"?")
                modifier = PartModifier::Optional;
            else if (modifier_token->value == U"*")
                modifier = PartModifier::ZeroOrMore;
            else if (modifier_token->value == U"+")
                modifier = PartModifier::OneOrMore;
        }
        // Braces around plain text mean nothing without a modifier, so "a{b}c" ends up as the
        // single fixed part "abc". The suffix can be ignored here and below: with no group in
        // between, the first consume_text has already taken all the text.
        if (!name_token && !regexp_or_wildcard_token && modifier == PartModifier::None) {
            m_pending_fixed_value += prefix;
            return {};
        }
        TRY(maybe_add_part_from_pending_fixed_value());
        if (!name_token && !regexp_or_wildcard_token) {
            if (prefix.empty())
                return {};
            auto encoded = TRY(m_encoding_callback(prefix));
            m_parts.push_back(Part { .type = PartType::FixedText, .value = std::move(encoded), .modifier = modifier });
            return {};
        }
        std::string regexp_value;
        if (!regexp_or_wildcard_token)
            regexp_value = m_segment_wildcard_regexp;
        else if (regexp_or_wildcard_token->type == TokenType::Asterisk)
            regexp_value = full_wildcard_regexp_value;
        else
            regexp_value = utf8::encode(regexp_or_wildcard_token->value);
        auto type = PartType::Regexp;
        // A group that spells out a wildcard's expression becomes that wildcard, so "(.*)" and "*"
        // give the same kind of part and are written back alike.
        if (regexp_value == m_segment_wildcard_regexp) {
            type = PartType::SegmentWildcard;
            regexp_value.clear();
        } else if (regexp_value == full_wildcard_regexp_value) {
            type = PartType::FullWildcard;
            regexp_value.clear();
        }
        auto encoded_prefix = TRY(m_encoding_callback(prefix));
        auto encoded_suffix = TRY(m_encoding_callback(suffix));
        std::string name;
        if (name_token)
            name = utf8::encode(name_token->value);
        else
            name = std::to_string(m_next_numeric_name++);
        if (std::any_of(m_parts.begin(), m_parts.end(), [&](Part const& part) { return part.name == name; }))
            return failure("Invalid pattern: duplicate group name " + name);
        m_parts.push_back(Part { type, std::move(regexp_value), modifier, std::move(name), std::move(encoded_prefix), std::move(encoded_suffix) });
        return {};
    }

    std::vector<Token> m_tokens;
    PatternOptions const& m_options;
    EncodingCallback m_encoding_callback;
    std::string m_segment_wildcard_regexp;
    std::vector<Part> m_parts;
    std::string m_pending_fixed_value;
    size_t m_index { 0 };
    size_t m_next_numeric_name { 0 };
};

// Empty text gives 0, so callers that compare two such results first make sure that neither text
// is empty.
char32_t first_code_point(std::string_view text)
{
    auto code_points = utf8::decode_lossy(text);
    return code_points.empty() ? 0 : code_points.front();
}

char32_t last_code_point(std::string_view text)
{
    auto code_points = utf8::decode_lossy(text);
    return code_points.empty() ? 0 : code_points.back();
}

}

std::string escape_pattern_string(std::string_view input)
{
    return escape_characters(input, "+*?:{}()\\");
}

std::string escape_regexp_string(std::string_view input)
{
    return escape_characters(input, ".+*?^${}()[]|/\\");
}

Result<std::vector<Part>> parse_pattern_string(std::string_view input, PatternOptions const& options, EncodingCallback callback)
{
    auto tokens = TRY(tokenize(utf8::decode_lossy(input), TokenizePolicy::Strict));
    return PatternParser(std::move(tokens), options, callback).run();
}

// Each part that is not fixed text adds one capturing group and one name, in the same order; the
// other groups written here are non-capturing to keep the two lists in step.
RegularExpressionAndNames generate_regular_expression_and_names(std::vector<Part> const& parts, PatternOptions const& options)
{
    RegularExpressionAndNames result { "^", {} };
    auto& out = result.regular_expression;
    for (auto const& part : parts) {
        auto modifier = modifier_string(part.modifier);
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None)
                out += escape_regexp_string(part.value);
            else
                out += "(?:" + escape_regexp_string(part.value) + ")" + std::string(modifier);
            continue;
        }
        result.names.push_back(part.name);
        std::string regexp_value = part.value;
        if (part.type == PartType::SegmentWildcard)
            regexp_value = segment_wildcard_regexp(options);
        else if (part.type == PartType::FullWildcard)
            regexp_value = full_wildcard_regexp_value;
        bool single = part.modifier == PartModifier::None || part.modifier == PartModifier::Optional;
        if (part.prefix.empty() && part.suffix.empty()) {
            // A repeated group is wrapped once more, since a capture inside the repetition would
            // hold only its last round.
            if (single)
                out += "(" + regexp_value + ")" + std::string(modifier);
            else
                out += "((?:" + regexp_value + ")" + std::string(modifier) + ")";
            continue;
        }
        auto prefix = escape_regexp_string(part.prefix);
        auto suffix = escape_regexp_string(part.suffix);
        if (single) {
            out += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")" + std::string(modifier);
            continue;
        }
        // Between two rounds the suffix of one and the prefix of the next must match, but the
        // outermost ones stay out of the capture. With R for the segment expression, "/:path*"
        // gives "(?:\/((?:R)(?:\/(?:R))*))?", which captures "a/b" from "/a/b". The final "?" is
        // what sets "*" apart from "+".
        out += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix + "(?:" + regexp_value + "))*)" + suffix + ")";
        if (part.modifier == PartModifier::ZeroOrMore)
            out += "?";
    }
    out += "$";
    return result;
}

std::string generate_pattern_string(std::vector<Part> const& parts, PatternOptions const& options)
{
    std::string result;
    for (size_t index = 0; index < parts.size(); ++index) {
        auto const& part = parts[index];
        Part const* previous = index > 0 ? &parts[index - 1] : nullptr;
        Part const* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
        auto modifier = std::string(modifier_string(part.modifier));
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None)
                result += escape_pattern_string(part.value);
            else
                result += "{" + escape_pattern_string(part.value) + "}" + modifier;
            continue;
        }
        bool custom_name = !is_ascii_digit(first_code_point(part.name));
        // Without braces, parsing would only give the group a prefix equal to the one in the
        // options, and never a suffix.
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
        // A bare ":id" would run into what follows: before the text "b" it would read back as
        // ":idb", and an unnamed group behind it would be taken for its expression. Braces, as in
        // "{:id}b", keep them apart.
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard && part.modifier == PartModifier::None
            && next && next->prefix.empty() && next->suffix.empty()) {
            if (next->type == PartType::FixedText)
                needs_grouping = !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
            else
                needs_grouping = is_ascii_digit(first_code_point(next->name));
        }
        // Here the preceding text ends in the prefix character but the group does not own it.
        // Writing "/{:id}?" as "/:id?" would make the "/" optional as well.
        if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::FixedText
            && !options.prefix.empty() && !previous->value.empty() && last_code_point(previous->value) == first_code_point(options.prefix))
            needs_grouping = true;
        if (needs_grouping)
            result += "{";
        result += escape_pattern_string(part.prefix);
        if (custom_name)
            result += ":" + part.name;
        if (part.type == PartType::Regexp) {
            result += "(" + part.value + ")";
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            result += "(" + segment_wildcard_regexp(options) + ")";
        } else if (part.type == PartType::FullWildcard) {
            // Right after a group without a modifier, "*" would be read as that group's modifier,
            // so the wildcard is spelled out, as in "{:id}(.*)". A named wildcard needs its
            // expression too, as a name alone stands for a segment.
            if (!custom_name && (!previous || previous->type == PartType::FixedText || previous->modifier != PartModifier::None || needs_grouping || !part.prefix.empty()))
                result += "*";
            else
                result += "(" + std::string(full_wildcard_regexp_value) + ")";
        }
        // The backslash ends the name: a suffix "b" is written "{:id\b}", since "{:idb}" would
        // name another group.
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() && is_valid_name_code_point(first_code_point(part.suffix), false))
            result += "\\";
        result += escape_pattern_string(part.suffix);
        if (needs_grouping)
            result += "}";
        result += modifier;
    }
    return result;
}

}
