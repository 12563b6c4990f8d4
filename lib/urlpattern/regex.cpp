#include "lib/urlpattern/regex.h"

#include "lib/urlpattern/unicode.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace velka::urlpattern {

namespace {

using CharSet = std::vector<std::pair<char32_t, char32_t>>;

constexpr char32_t max_code_point = 0x10FFFF;
// Bounds that keep a compiled program small whatever the pattern: counted repetitions are
// unrolled, so both the count and the resulting program size are capped.
constexpr uint32_t max_repeat_count = 1000;
constexpr size_t max_program_size = 10000;
// Matching without the failure memory (loops that can match empty, or an input too large for
// the memory) gives up after this many steps and reports no match.
constexpr size_t max_steps = 10'000'000;
constexpr size_t max_memory_bits = size_t(1) << 26;

CharSet normalized(CharSet set)
{
    std::sort(set.begin(), set.end());
    CharSet result;
    for (auto const& range : set) {
        if (!result.empty() && range.first <= result.back().second + 1)
            result.back().second = std::max(result.back().second, range.second);
        else
            result.push_back(range);
    }
    return result;
}

CharSet complement(CharSet const& set)
{
    CharSet result;
    char32_t next = 0;
    for (auto const& range : set) {
        if (range.first > next)
            result.push_back({ next, range.first - 1 });
        next = range.second + 1;
    }
    if (next <= max_code_point)
        result.push_back({ next, max_code_point });
    return result;
}

CharSet united(CharSet a, CharSet const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return normalized(std::move(a));
}

CharSet intersected(CharSet const& a, CharSet const& b)
{
    return complement(united(complement(a), complement(b)));
}

CharSet subtracted(CharSet const& a, CharSet const& b)
{
    return intersected(a, complement(b));
}

bool contains(CharSet const& set, char32_t c)
{
    auto it = std::upper_bound(set.begin(), set.end(), c, [](char32_t value, auto const& range) { return value < range.first; });
    return it != set.begin() && std::prev(it)->second >= c;
}

CharSet digit_set() { return { { U'0', U'9' } }; }
CharSet word_set() { return normalized({ { U'0', U'9' }, { U'A', U'Z' }, { U'_', U'_' }, { U'a', U'z' } }); }
CharSet space_set()
{
    return normalized({ { 0x09, 0x0D }, { 0x20, 0x20 }, { 0xA0, 0xA0 }, { 0x1680, 0x1680 }, { 0x2000, 0x200A },
        { 0x2028, 0x2029 }, { 0x202F, 0x202F }, { 0x205F, 0x205F }, { 0x3000, 0x3000 }, { 0xFEFF, 0xFEFF } });
}

bool is_line_terminator(char32_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }
bool is_word_character(char32_t c) { return is_ascii_alphanumeric(c) || c == U'_'; }
bool is_syntax_character(char32_t c) { return c < 0x80 && std::string_view("^$\\.*+?()[]{}|").find(static_cast<char>(c)) != std::string_view::npos; }

struct Node {
    enum class Kind {
        Empty,
        Character,
        Class,
        AnyCharacter,
        Sequence,
        Alternation,
        Capture,
        Repeat,
        AssertBegin,
        AssertEnd,
        WordBoundary,
        NotWordBoundary,
    };
    Kind kind { Kind::Empty };
    char32_t character { 0 };
    CharSet set;
    bool negated { false };
    uint32_t capture_index { 0 };
    uint32_t min { 0 };
    uint32_t max { 0 };
    bool unbounded { false };
    bool greedy { true };
    std::vector<Node> children;

    bool is_assertion() const { return kind == Kind::AssertBegin || kind == Kind::AssertEnd || kind == Kind::WordBoundary || kind == Kind::NotWordBoundary; }
    bool can_match_empty() const
    {
        switch (kind) {
        case Kind::Character:
        case Kind::Class:
        case Kind::AnyCharacter:
            return false;
        case Kind::Sequence:
            return std::all_of(children.begin(), children.end(), [](Node const& child) { return child.can_match_empty(); });
        case Kind::Alternation:
            return std::any_of(children.begin(), children.end(), [](Node const& child) { return child.can_match_empty(); });
        case Kind::Capture:
            return children[0].can_match_empty();
        case Kind::Repeat:
            return min == 0 || children[0].can_match_empty();
        default:
            return true;
        }
    }
};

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
        if (!at_end())
            return failure(m_pattern[m_index] == U')' ? "Unmatched ')' in regular expression" : "Invalid regular expression");
        return node;
    }

    uint32_t capture_count() const { return m_capture_count; }

private:
    static constexpr size_t max_nesting = 200;

    bool at_end() const { return m_index >= m_pattern.size(); }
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
            value = std::min<uint64_t>(value * 10 + (m_pattern[m_index++] - U'0'), uint64_t(1) << 32);
        }
        if (value > max_repeat_count)
            return failure("Repetition count too large in regular expression");
        return std::optional<uint32_t> { static_cast<uint32_t>(value) };
    }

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
            bool negated = consume(U'^');
            auto set = TRY(parse_class_set_expression());
            return Node { .kind = Node::Kind::Class, .set = std::move(set), .negated = negated };
        }
        case U'\\':
            return parse_atom_escape();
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
        uint32_t index = capturing ? ++m_capture_count : 0;
        auto body = TRY(parse_disjunction());
        if (!consume(U')'))
            return failure("Unterminated group in regular expression");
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

    bool at_double_punctuator() const
    {
        static constexpr std::u32string_view punctuators = U"&!#$%*+,.:;<=>?@^`~";
        char32_t c = peek();
        return c != 0 && c == peek(1) && punctuators.find(c) != std::u32string_view::npos;
    }

    // ClassSetCharacter, or nullopt when the next element is a nested class or class escape.
    Result<std::optional<char32_t>> parse_class_set_character()
    {
        char32_t c = peek();
        if (c == U'\\') {
            char32_t next = peek(1);
            if (class_escape_set(next) || next == U'q' || next == U'p' || next == U'P')
                return std::optional<char32_t> {};
            ++m_index;
            static constexpr std::u32string_view reserved = U"&-!#%,:;<=>@`~";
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
        auto character = TRY(parse_class_set_character());
        return CharSet { { *character, *character } };
    }

    // The body of a class after "[" and an optional "^", up to and including the "]".
    Result<CharSet> parse_class_set_expression()
    {
        if (consume(U']'))
            return CharSet {};
        bool first_is_character = peek() != U'[' && !(peek() == U'\\' && class_escape_set(peek(1)));
        auto result = TRY(parse_class_set_operand());
        bool first_is_range = false;
        if (first_is_character && peek() == U'-' && peek(1) != U'-') {
            result = TRY(finish_range(result));
            first_is_range = true;
        }
        if (peek() == U'&' && peek(1) == U'&') {
            if (first_is_range)
                return failure("Invalid set operation in character class");
            while (peek() == U'&' && peek(1) == U'&') {
                m_index += 2;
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

enum class Op : uint8_t {
    Character,
    Class,
    AnyCharacter,
    Split,
    Jump,
    Save,
    Mark,
    CheckProgress,
    AssertBegin,
    AssertEnd,
    WordBoundary,
    NotWordBoundary,
    Match,
};

struct Instruction {
    Op op;
    char32_t character { 0 };
    // Split: preferred and alternative targets; Jump: target; Save, Mark, CheckProgress: slot;
    // Class: index into the class table.
    uint32_t x { 0 };
    uint32_t y { 0 };
};

struct ClassEntry {
    CharSet set;
    bool negated;
};

}

struct Regex::Program {
    std::vector<Instruction> instructions;
    std::vector<ClassEntry> classes;
    uint32_t capture_count { 0 };
    uint32_t slot_count { 0 };
    bool anchored_at_start { false };
    bool remembers_failures { true };
    CaseSensitivity case_sensitivity { CaseSensitivity::Sensitive };
};

namespace {

class Compiler {
public:
    explicit Compiler(Regex::Program& program)
        : m_program(program)
    {
    }

    Result<> emit(Node const& node)
    {
        if (m_program.instructions.size() > max_program_size)
            return failure("Regular expression too large");
        auto& code = m_program.instructions;
        switch (node.kind) {
        case Node::Kind::Empty:
            break;
        case Node::Kind::Character:
            code.push_back({ .op = Op::Character, .character = node.character });
            break;
        case Node::Kind::Class:
            m_program.classes.push_back({ node.set, node.negated });
            code.push_back({ .op = Op::Class, .x = static_cast<uint32_t>(m_program.classes.size() - 1) });
            break;
        case Node::Kind::AnyCharacter:
            code.push_back({ .op = Op::AnyCharacter });
            break;
        case Node::Kind::AssertBegin:
            code.push_back({ .op = Op::AssertBegin });
            break;
        case Node::Kind::AssertEnd:
            code.push_back({ .op = Op::AssertEnd });
            break;
        case Node::Kind::WordBoundary:
            code.push_back({ .op = Op::WordBoundary });
            break;
        case Node::Kind::NotWordBoundary:
            code.push_back({ .op = Op::NotWordBoundary });
            break;
        case Node::Kind::Sequence:
            for (auto const& child : node.children)
                TRY(emit(child));
            break;
        case Node::Kind::Alternation: {
            std::vector<size_t> jumps;
            for (size_t index = 0; index < node.children.size(); ++index) {
                bool last = index + 1 == node.children.size();
                size_t split = code.size();
                if (!last)
                    code.push_back({ .op = Op::Split });
                code[split].x = static_cast<uint32_t>(code.size());
                TRY(emit(node.children[index]));
                if (!last) {
                    jumps.push_back(code.size());
                    code.push_back({ .op = Op::Jump });
                    code[split].y = static_cast<uint32_t>(code.size());
                }
            }
            for (auto jump : jumps)
                code[jump].x = static_cast<uint32_t>(code.size());
            break;
        }
        case Node::Kind::Capture:
            code.push_back({ .op = Op::Save, .x = node.capture_index * 2 });
            TRY(emit(node.children[0]));
            code.push_back({ .op = Op::Save, .x = node.capture_index * 2 + 1 });
            break;
        case Node::Kind::Repeat:
            TRY(emit_repeat(node));
            break;
        }
        return {};
    }

private:
    // One optional iteration: in ECMAScript an iteration beyond the minimum that matches the
    // empty string fails, which a body that can match empty checks with a progress mark.
    Result<> emit_optional_iteration(Node const& body, std::vector<size_t>& exits)
    {
        auto& code = m_program.instructions;
        size_t split = code.size();
        code.push_back({ .op = Op::Split });
        exits.push_back(split);
        code[split].x = static_cast<uint32_t>(code.size());
        bool check = body.can_match_empty();
        uint32_t slot = check ? allocate_slot() : 0;
        if (check)
            code.push_back({ .op = Op::Mark, .x = slot });
        TRY(emit(body));
        if (check)
            code.push_back({ .op = Op::CheckProgress, .x = slot });
        return {};
    }

    Result<> emit_repeat(Node const& node)
    {
        auto& code = m_program.instructions;
        auto const& body = node.children[0];
        for (uint32_t index = 0; index < node.min; ++index)
            TRY(emit(body));
        if (node.unbounded) {
            size_t loop = code.size();
            code.push_back({ .op = Op::Split });
            bool check = body.can_match_empty();
            uint32_t slot = check ? allocate_slot() : 0;
            size_t body_start = code.size();
            if (check)
                code.push_back({ .op = Op::Mark, .x = slot });
            TRY(emit(body));
            if (check)
                code.push_back({ .op = Op::CheckProgress, .x = slot });
            code.push_back({ .op = Op::Jump, .x = static_cast<uint32_t>(loop) });
            set_split(loop, body_start, code.size(), node.greedy);
            return {};
        }
        std::vector<size_t> splits;
        for (uint32_t index = node.min; index < node.max; ++index) {
            TRY(emit_optional_iteration(body, splits));
            if (code.size() > max_program_size)
                return failure("Regular expression too large");
        }
        for (auto split : splits)
            set_split(split, split + 1, code.size(), node.greedy);
        return {};
    }

    void set_split(size_t split, size_t body, size_t exit, bool greedy)
    {
        auto& instruction = m_program.instructions[split];
        instruction.x = static_cast<uint32_t>(greedy ? body : exit);
        instruction.y = static_cast<uint32_t>(greedy ? exit : body);
    }

    uint32_t allocate_slot()
    {
        m_program.remembers_failures = false;
        return m_program.slot_count++;
    }

    Regex::Program& m_program;
};

bool starts_with_begin_assertion(Node const& node)
{
    if (node.kind == Node::Kind::AssertBegin)
        return true;
    if (node.kind == Node::Kind::Sequence && !node.children.empty())
        return starts_with_begin_assertion(node.children[0]);
    if (node.kind == Node::Kind::Capture)
        return starts_with_begin_assertion(node.children[0]);
    return false;
}

}

Result<Regex> Regex::create(std::string_view pattern, CaseSensitivity case_sensitivity)
{
    Parser parser(utf8::decode_lossy(pattern));
    auto root = TRY(parser.parse());
    auto program = std::make_shared<Program>();
    program->capture_count = parser.capture_count();
    program->slot_count = (program->capture_count + 1) * 2;
    program->case_sensitivity = case_sensitivity;
    program->anchored_at_start = starts_with_begin_assertion(root);
    Compiler compiler(*program);
    program->instructions.push_back({ .op = Op::Save, .x = 0 });
    TRY(compiler.emit(root));
    program->instructions.push_back({ .op = Op::Save, .x = 1 });
    program->instructions.push_back({ .op = Op::Match });
    if (program->instructions.size() > max_program_size)
        return failure("Regular expression too large");
    return Regex { std::move(program) };
}

size_t Regex::capture_count() const
{
    return m_program->capture_count;
}

namespace {

class Machine {
public:
    Machine(Regex::Program const& program, std::string_view input)
        : m_program(program)
        , m_input(input)
        , m_slots(program.slot_count, npos)
    {
        size_t bits = program.instructions.size() * (input.size() + 1);
        m_remember_failures = program.remembers_failures && bits <= max_memory_bits;
        if (m_remember_failures)
            m_visited.assign((bits + 63) / 64, 0);
    }

    std::optional<Regex::Captures> run()
    {
        for (size_t start = 0; start <= m_input.size();) {
            if (try_at(start))
                return captures();
            if (m_program.anchored_at_start || m_gave_up || start == m_input.size())
                break;
            start += utf8::next_sequence(m_input, start).length;
        }
        return {};
    }

private:
    static constexpr size_t npos = static_cast<size_t>(-1);

    struct Job {
        enum class Kind : uint8_t {
            Run,
            Restore,
        };
        Kind kind;
        uint32_t pc_or_slot;
        size_t position_or_value;
    };

    Regex::Captures captures() const
    {
        Regex::Captures result(m_program.capture_count + 1);
        for (size_t index = 0; index <= m_program.capture_count; ++index) {
            size_t begin = m_slots[index * 2];
            size_t end = m_slots[index * 2 + 1];
            if (begin != npos && end != npos && begin <= end)
                result[index] = std::string(m_input.substr(begin, end - begin));
        }
        return result;
    }

    bool first_visit(uint32_t pc, size_t position)
    {
        if (!m_remember_failures)
            return ++m_steps <= max_steps || (m_gave_up = true, false);
        size_t bit = pc * (m_input.size() + 1) + position;
        uint64_t mask = uint64_t(1) << (bit % 64);
        if (m_visited[bit / 64] & mask)
            return false;
        m_visited[bit / 64] |= mask;
        return true;
    }

    bool character_matches(char32_t expected, char32_t actual) const
    {
        if (expected == actual)
            return true;
        return m_program.case_sensitivity == CaseSensitivity::Insensitive && ascii_lower(expected) == ascii_lower(actual);
    }

    bool class_matches(ClassEntry const& entry, char32_t actual) const
    {
        bool found = contains(entry.set, actual);
        if (!found && m_program.case_sensitivity == CaseSensitivity::Insensitive)
            found = contains(entry.set, ascii_lower(actual)) || contains(entry.set, ascii_upper(actual));
        return found != entry.negated;
    }

    bool word_before(size_t position) const
    {
        return position > 0 && is_word_character(static_cast<unsigned char>(m_input[position - 1]));
    }
    bool word_at(size_t position) const
    {
        return position < m_input.size() && is_word_character(static_cast<unsigned char>(m_input[position]));
    }

    bool try_at(size_t start)
    {
        std::fill(m_slots.begin(), m_slots.end(), npos);
        m_stack.clear();
        m_stack.push_back({ Job::Kind::Run, 0, start });
        auto const& code = m_program.instructions;
        while (!m_stack.empty()) {
            auto job = m_stack.back();
            m_stack.pop_back();
            if (job.kind == Job::Kind::Restore) {
                m_slots[job.pc_or_slot] = job.position_or_value;
                continue;
            }
            uint32_t pc = job.pc_or_slot;
            size_t position = job.position_or_value;
            while (first_visit(pc, position)) {
                auto const& instruction = code[pc];
                bool advanced = true;
                switch (instruction.op) {
                case Op::Character:
                case Op::Class:
                case Op::AnyCharacter: {
                    if (position >= m_input.size()) {
                        advanced = false;
                        break;
                    }
                    auto decoded = utf8::next_sequence(m_input, position);
                    if (instruction.op == Op::Character)
                        advanced = character_matches(instruction.character, decoded.code_point);
                    else if (instruction.op == Op::Class)
                        advanced = class_matches(m_program.classes[instruction.x], decoded.code_point);
                    else
                        advanced = !is_line_terminator(decoded.code_point);
                    position += decoded.length;
                    ++pc;
                    break;
                }
                case Op::Split:
                    m_stack.push_back({ Job::Kind::Run, instruction.y, position });
                    pc = instruction.x;
                    break;
                case Op::Jump:
                    pc = instruction.x;
                    break;
                case Op::Save:
                case Op::Mark:
                    m_stack.push_back({ Job::Kind::Restore, instruction.x, m_slots[instruction.x] });
                    m_slots[instruction.x] = position;
                    ++pc;
                    break;
                case Op::CheckProgress:
                    advanced = m_slots[instruction.x] != position;
                    ++pc;
                    break;
                case Op::AssertBegin:
                    advanced = position == 0;
                    ++pc;
                    break;
                case Op::AssertEnd:
                    advanced = position == m_input.size();
                    ++pc;
                    break;
                case Op::WordBoundary:
                case Op::NotWordBoundary:
                    advanced = (word_before(position) != word_at(position)) == (instruction.op == Op::WordBoundary);
                    ++pc;
                    break;
                case Op::Match:
                    return true;
                }
                if (!advanced)
                    break;
            }
            if (m_gave_up)
                return false;
        }
        return false;
    }

    Regex::Program const& m_program;
    std::string_view m_input;
    std::vector<size_t> m_slots;
    std::vector<Job> m_stack;
    std::vector<uint64_t> m_visited;
    bool m_remember_failures { true };
    bool m_gave_up { false };
    size_t m_steps { 0 };
};

}

std::optional<Regex::Captures> Regex::exec(std::string_view input) const
{
    Machine machine(*m_program, input);
    return machine.run();
}

}
