/*
 * Turns a regular expression string into a tree of Nodes, or fails at the first construct it does
 * not accept. Control descends from disjunction to alternative to term to atom, and a group leads
 * back to disjunction. Character classes have a recursion of their own that applies set operations
 * while parsing, so a whole class ends up as one CharSet. The methods share one cursor and one
 * nesting counter, which are not reset, so a Parser serves a single parse() call, and the capture
 * count is complete only once that call has succeeded.
 */
#include "lib/urlpattern/regex_program.h"
#include "lib/urlpattern/unicode.h"

#include <algorithm>

namespace velka::urlpattern::regex_detail {

namespace {

// Recursive descent over the pattern; the depth follows the nesting of groups and classes in
// the pattern, which the caller bounds, never the input being matched.
class Parser {
public:
    explicit Parser(std::u32string pattern)
        : m_pattern(std::move(pattern))
    {
    }

    Result<Node> parse()
    {
        auto node = TRY(parse_disjunction());
        // The disjunction stops at a ')' it did not open, as in `a)b`, so leftover input makes the
        // pattern invalid.
        if (!at_end())
            return failure(m_pattern[m_index] == U')' ? "Unmatched ')' in regular expression" : "Invalid regular expression");
        return node;
    }

    uint32_t capture_count() const { return m_capture_count; }

private:
    // The top-level disjunction counts too: 199 nested groups reach depth 200 and pass, one more
    // fails. Classes nested in classes draw on the same budget.
    static constexpr size_t max_nesting = 200;

    bool at_end() const { return m_index >= m_pattern.size(); }
    // Gives 0 past the end, as a U+0000 in the pattern also does, so code that must tell them
    // apart asks at_end().
    char32_t peek(size_t ahead = 0) const { return m_index + ahead < m_pattern.size() ? m_pattern[m_index + ahead] : 0; }
    bool consume(char32_t c)
    {
        if (at_end() || m_pattern[m_index] != c)
            return false;
        ++m_index;
        return true;
    }

    Result<Node> parse_disjunction()
    {
        if (++m_depth > max_nesting)
            return failure("Regular expression nests too deeply");
        Node alternation { .kind = Node::Kind::Alternation };
        alternation.children.push_back(TRY(parse_alternative()));
        while (consume(U'|'))
            alternation.children.push_back(TRY(parse_alternative()));
        --m_depth;
        // A lone alternative is returned as its bare Sequence, so an Alternation has at least two
        // children. An empty branch, as in `a|`, is a Sequence without children.
        if (alternation.children.size() == 1)
            return std::move(alternation.children[0]);
        return alternation;
    }

    Result<Node> parse_alternative()
    {
        Node sequence { .kind = Node::Kind::Sequence };
        while (!at_end() && peek() != U'|' && peek() != U')')
            sequence.children.push_back(TRY(parse_term()));
        return sequence;
    }

    Result<Node> parse_term()
    {
        auto atom = TRY(parse_atom());
        auto quantifier = TRY(parse_quantifier());
        if (!quantifier)
            return atom;
        // Refuses only a bare assertion, as in `^*`; `(?:^)*` passes because the group yields a
        // Sequence.
        if (atom.is_assertion())
            return failure("Nothing to repeat in regular expression");
        quantifier->children.push_back(std::move(atom));
        return std::move(*quantifier);
    }

    Result<std::optional<uint32_t>> parse_count()
    {
        if (!is_ascii_digit(peek()))
            return std::optional<uint32_t> {};
        uint64_t value = 0;
        while (is_ascii_digit(peek())) {
            // Saturates at 2^32 so that a long run of digits cannot wrap round to a small count.
            // `{1000}` is accepted, `{1001}` fails below.
            value = std::min<uint64_t>(value * 10 + (m_pattern[m_index++] - U'0'), uint64_t(1) << 32);
        }
        if (value > max_repeat_count)
            return failure("Repetition count too large in regular expression");
        return std::optional<uint32_t> { static_cast<uint32_t>(value) };
    }

    // Returns nullopt, with nothing consumed, when no quantifier follows. `{3}` sets min and max
    // to 3, `{2,5}` sets 2 and 5, and `{2,}` sets min 2 and unbounded, in which case max is not
    // compared.
    Result<std::optional<Node>> parse_quantifier()
    {
        Node repeat { .kind = Node::Kind::Repeat };
        if (consume(U'*')) {
            repeat.unbounded = true;
        } else if (consume(U'+')) {
            repeat.min = 1;
            repeat.unbounded = true;
        } else if (consume(U'?')) {
            repeat.max = 1;
        } else if (peek() == U'{') {
            ++m_index;
            auto min = TRY(parse_count());
            // An unescaped '{' is not taken as a literal, so `a{` and `a{,5}` both fail.
            if (!min)
                return failure("Lone '{' in regular expression");
            repeat.min = repeat.max = *min;
            if (consume(U',')) {
                auto max = TRY(parse_count());
                if (max)
                    repeat.max = *max;
                else
                    repeat.unbounded = true;
            }
            if (!consume(U'}'))
                return failure("Lone '{' in regular expression");
            if (!repeat.unbounded && repeat.max < repeat.min)
                return failure("Numbers out of order in regular expression quantifier");
        } else {
            return std::optional<Node> {};
        }
        if (consume(U'?'))
            repeat.greedy = false;
        return std::optional<Node> { std::move(repeat) };
    }

    // Reads the first character without a bounds check: parse_alternative() calls in only when
    // input is left and the next character is neither '|' nor ')'.
    Result<Node> parse_atom()
    {
        char32_t c = m_pattern[m_index++];
        switch (c) {
        case U'^':
            return Node { .kind = Node::Kind::AssertBegin };
        case U'$':
            return Node { .kind = Node::Kind::AssertEnd };
        case U'.':
            return Node { .kind = Node::Kind::AnyCharacter };
        case U'(':
            return parse_group();
        case U'[': {
            // The '^' of an outermost class stays a flag beside the set as written; a nested class
            // is complemented on the spot instead.
            bool negated = consume(U'^');
            auto set = TRY(parse_class_set_expression());
            return Node { .kind = Node::Kind::Class, .set = std::move(set), .negated = negated };
        }
        case U'\\':
            return parse_atom_escape();
        // parse_term() takes one quantifier per atom, so the second '*' of `a**` lands here, as
        // does one that opens a group.
        case U'*':
        case U'+':
        case U'?':
        case U'{':
            return failure("Nothing to repeat in regular expression");
        case U'}':
        case U']':
            return failure("Lone quantifier bracket in regular expression");
        default:
            return Node { .kind = Node::Kind::Character, .character = c };
        }
    }

    Result<Node> parse_group()
    {
        bool capturing = true;
        if (consume(U'?')) {
            if (!consume(U':'))
                return failure("Unsupported group in regular expression (lookaround and named groups are not supported)");
            capturing = false;
        }
        // Numbered before the body is parsed, so groups count by their opening parenthesis: in
        // `((a)b)` the outer one is 1, the inner 2.
        uint32_t index = capturing ? ++m_capture_count : 0;
        auto body = TRY(parse_disjunction());
        if (!consume(U')'))
            return failure("Unterminated group in regular expression");
        // The body is already a single node, so in `(?:ab)+` the quantifier still covers both
        // characters.
        if (!capturing)
            return body;
        Node capture { .kind = Node::Kind::Capture, .capture_index = index };
        capture.children.push_back(std::move(body));
        return capture;
    }

    static std::optional<CharSet> class_escape_set(char32_t c)
    {
        switch (c) {
        case U'd':
            return digit_set();
        case U'D':
            return complement(digit_set());
        case U'w':
            return word_set();
        case U'W':
            return complement(word_set());
        case U's':
            return space_set();
        case U'S':
            return complement(space_set());
        default:
            return {};
        }
    }

    // Needs exactly count digits; the end of input reads as 0 and fails like any other non-digit.
    // `1F` gives 1 * 16 + 15 = 31.
    Result<uint32_t> parse_hex_digits(size_t count)
    {
        uint32_t value = 0;
        for (size_t index = 0; index < count; ++index) {
            char32_t digit = peek();
            if (!is_ascii_hex_digit(digit))
                return failure("Invalid escape in regular expression");
            value = value * 16 + (is_ascii_digit(digit) ? digit - U'0' : ascii_lower(digit) - U'a' + 10);
            ++m_index;
        }
        return value;
    }

    // CharacterEscape in Unicode mode, after the backslash.
    Result<char32_t> parse_character_escape()
    {
        if (at_end())
            return failure("\\ at end of regular expression");
        char32_t c = m_pattern[m_index++];
        switch (c) {
        case U'f':
            return char32_t(0x0C);
        case U'n':
            return char32_t(0x0A);
        case U'r':
            return char32_t(0x0D);
        case U't':
            return char32_t(0x09);
        case U'v':
            return char32_t(0x0B);
        case U'c':
            // The remainder is the same for both cases: 'J' is 74 and 'j' is 106, and each leaves
            // 10.
            if (is_ascii_alpha(peek()))
                return char32_t(m_pattern[m_index++] % 32);
            return failure("Invalid unicode escape in regular expression");
        case U'0':
            if (is_ascii_digit(peek()))
                return failure("Invalid decimal escape in regular expression");
            return char32_t(0);
        case U'x':
            return TRY(parse_hex_digits(2));
        case U'u': {
            if (consume(U'{')) {
                uint32_t value = 0;
                size_t digits = 0;
                while (is_ascii_hex_digit(peek())) {
                    // Clamping to one past the largest code point keeps the product within 32 bits
                    // and still marks the value as too large, however many digits follow.
                    value = std::min<uint32_t>(value * 16 + TRY(parse_hex_digits(1)), max_code_point + 1);
                    ++digits;
                }
                if (digits == 0 || value > max_code_point || !consume(U'}'))
                    return failure("Invalid Unicode escape in regular expression");
                return char32_t(value);
            }
            char32_t value = TRY(parse_hex_digits(4));
            if (value >= 0xD800 && value <= 0xDBFF && peek() == U'\\' && peek(1) == U'u') {
                size_t saved = m_index;
                m_index += 2;
                auto low = parse_hex_digits(4);
                if (low && *low >= 0xDC00 && *low <= 0xDFFF)
                    return char32_t(0x10000 + ((value - 0xD800) << 10) + (*low - 0xDC00));
                // No low surrogate followed, so the second escape is left to be parsed as a
                // character of its own.
                m_index = saved;
            }
            return value;
        }
        default:
            if (is_syntax_character(c) || c == U'/')
                return c;
            return failure("Invalid escape in regular expression");
        }
    }

    Result<Node> parse_atom_escape()
    {
        // Only peeks, because parse_character_escape() has to read the same character itself. A
        // backslash at the end gives 0 here and is reported there.
        char32_t c = peek();
        if (c == U'b' || c == U'B') {
            ++m_index;
            return Node { .kind = c == U'b' ? Node::Kind::WordBoundary : Node::Kind::NotWordBoundary };
        }
        if (auto set = class_escape_set(c)) {
            ++m_index;
            return Node { .kind = Node::Kind::Class, .set = std::move(*set) };
        }
        if (c == U'p' || c == U'P' || c == U'k' || (c >= U'1' && c <= U'9'))
            return failure("Unsupported escape in regular expression (property escapes and backreferences are not supported)");
        auto character = TRY(parse_character_escape());
        return Node { .kind = Node::Kind::Character, .character = character };
    }

    // A single punctuator is a literal but a doubled one is refused: `[a!]` is accepted, `[a!!]`
    // fails. '-' is not listed because parse_class_set_character() refuses it even when single.
    bool at_double_punctuator() const
    {
        static constexpr std::u32string_view punctuators = U"&!#$%*+,.:;<=>?@^`~";
        char32_t c = peek();
        return c != 0 && c == peek(1) && punctuators.find(c) != std::u32string_view::npos;
    }

    // ClassSetCharacter, or nullopt when the next element is a nested class or class escape.
    Result<std::optional<char32_t>> parse_class_set_character()
    {
        // Must not run at the end of input, where the 0 from peek() would be accepted as a
        // character; both callers test at_end() first. A nullopt result consumes nothing.
        char32_t c = peek();
        if (c == U'\\') {
            char32_t next = peek(1);
            if (class_escape_set(next) || next == U'q' || next == U'p' || next == U'P')
                return std::optional<char32_t> {};
            ++m_index;
            static constexpr std::u32string_view reserved = U"&-!#%,:;<=>@`~";
            // Within a class `\b` is a backspace, not a word boundary.
            if (next == U'b') {
                ++m_index;
                return std::optional<char32_t> { 0x08 };
            }
            if (next != 0 && reserved.find(next) != std::u32string_view::npos) {
                ++m_index;
                return std::optional<char32_t> { next };
            }
            return std::optional<char32_t> { TRY(parse_character_escape()) };
        }
        if (c == U'[')
            return std::optional<char32_t> {};
        if (at_double_punctuator())
            return failure("Invalid set operation in character class");
        static constexpr std::u32string_view syntax = U"()[]{}/-|";
        if (syntax.find(c) != std::u32string_view::npos)
            return failure("Invalid character in character class");
        ++m_index;
        return std::optional<char32_t> { c };
    }

    Result<CharSet> parse_class_set_operand()
    {
        if (at_end())
            return failure("Unterminated character class");
        if (consume(U'[')) {
            if (++m_depth > max_nesting)
                return failure("Regular expression nests too deeply");
            bool negated = consume(U'^');
            auto set = TRY(parse_class_set_expression());
            --m_depth;
            return negated ? complement(set) : set;
        }
        if (peek() == U'\\') {
            if (auto set = class_escape_set(peek(1))) {
                m_index += 2;
                return std::move(*set);
            }
            if (peek(1) == U'q' || peek(1) == U'p' || peek(1) == U'P')
                return failure("Unsupported escape in character class");
        }
        // Holds a value here, since the nested classes and escapes that give nullopt were dealt
        // with above.
        auto character = TRY(parse_class_set_character());
        return CharSet { { *character, *character } };
    }

    // The body of a class after "[" and an optional "^", up to and including the "]".
    Result<CharSet> parse_class_set_expression()
    {
        if (consume(U']'))
            return CharSet {};
        // Tested before the operand is parsed, as parsing moves the cursor. Only a single
        // character can begin a range, so `[\d-z]` fails at its '-'.
        bool first_is_character = peek() != U'[' && !(peek() == U'\\' && class_escape_set(peek(1)));
        auto result = TRY(parse_class_set_operand());
        bool first_is_range = false;
        if (first_is_character && peek() == U'-' && peek(1) != U'-') {
            result = TRY(finish_range(result));
            first_is_range = true;
        }
        if (peek() == U'&' && peek(1) == U'&') {
            // A bare range cannot be an operand: `[a-z&&[aeiou]]` fails, while `[[a-z]&&[aeiou]]`
            // is accepted.
            if (first_is_range)
                return failure("Invalid set operation in character class");
            while (peek() == U'&' && peek(1) == U'&') {
                m_index += 2;
                // Without this test `[a&&&]` would be read as an intersection with a literal '&'.
                if (peek() == U'&')
                    return failure("Invalid set operation in character class");
                result = intersected(result, TRY(parse_class_set_operand()));
            }
            if (!consume(U']'))
                return failure("Invalid set operation in character class");
            return result;
        }
        if (peek() == U'-' && peek(1) == U'-') {
            if (first_is_range)
                return failure("Invalid set operation in character class");
            // Works from left to right: `[\w--\d--_]` removes the digits, then the underscore. The
            // ']' demanded after the loop rules out a switch to '&&' or further plain members.
            while (peek() == U'-' && peek(1) == U'-') {
                m_index += 2;
                result = subtracted(result, TRY(parse_class_set_operand()));
            }
            if (!consume(U']'))
                return failure("Invalid set operation in character class");
            return result;
        }
        while (!consume(U']')) {
            if (at_end())
                return failure("Unterminated character class");
            // Once members are being united no operator may follow, so `[ab&&c]` fails.
            if ((peek() == U'&' && peek(1) == U'&') || (peek() == U'-' && peek(1) == U'-'))
                return failure("Invalid set operation in character class");
            bool is_character = peek() != U'[' && !(peek() == U'\\' && class_escape_set(peek(1)));
            auto operand = TRY(parse_class_set_operand());
            if (is_character && peek() == U'-' && peek(1) != U'-')
                operand = TRY(finish_range(operand));
            result = united(std::move(result), operand);
        }
        return result;
    }

    // Expects the cursor on '-' and first to hold one single-character pair. Equal ends are
    // allowed; `[z-a]` and `[a-\d]` fail.
    Result<CharSet> finish_range(CharSet const& first)
    {
        ++m_index;
        if (at_end())
            return failure("Unterminated character class");
        auto last = TRY(parse_class_set_character());
        if (!last)
            return failure("Invalid character class range");
        char32_t low = first[0].first;
        if (*last < low)
            return failure("Range out of order in character class");
        return CharSet { { low, *last } };
    }

    std::u32string m_pattern;
    size_t m_index { 0 };
    size_t m_depth { 0 };
    uint32_t m_capture_count { 0 };
};

}

Result<ParsedPattern> parse_pattern(std::u32string pattern)
{
    Parser parser(std::move(pattern));
    auto root = TRY(parser.parse());
    return ParsedPattern { std::move(root), parser.capture_count() };
}

}
