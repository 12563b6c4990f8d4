#pragma once

// The parts of a compiled regular expression that its parser, compiler and matcher share: the
// character sets, the pattern's syntax tree, the instructions of the backtracking machine and
// the program they make up. Internal to the URL Pattern library.

#include "lib/result/result.h"
#include "lib/urlpattern/regex.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velka::urlpattern::regex_detail {

// Sorted, disjoint, non-adjacent ranges of code points.
using CharSet = std::vector<std::pair<char32_t, char32_t>>;

inline constexpr char32_t max_code_point = 0x10FFFF;
// Bounds that keep a compiled program small whatever the pattern: counted repetitions are
// unrolled, so both the count and the resulting program size are capped.
inline constexpr uint32_t max_repeat_count = 1000;
inline constexpr size_t max_program_size = 10000;
// Matching without the failure memory (loops that can match empty, or an input too large for
// the memory) gives up after this many steps and reports no match.
inline constexpr size_t max_steps = 10'000'000;
inline constexpr size_t max_memory_bits = size_t(1) << 26;

CharSet normalized(CharSet);
CharSet complement(CharSet const&);
CharSet united(CharSet, CharSet const&);
CharSet intersected(CharSet const&, CharSet const&);
CharSet subtracted(CharSet const&, CharSet const&);
bool contains(CharSet const&, char32_t);
CharSet digit_set();
CharSet word_set();
CharSet space_set();
bool is_line_terminator(char32_t);
bool is_word_character(char32_t);
bool is_syntax_character(char32_t);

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

// The parser's result: the syntax tree and the number of capturing groups in it.
struct ParsedPattern {
    Node root;
    uint32_t capture_count { 0 };
};

Result<ParsedPattern> parse_pattern(std::u32string pattern);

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

namespace velka::urlpattern {

struct Regex::Program {
    std::vector<regex_detail::Instruction> instructions;
    std::vector<regex_detail::ClassEntry> classes;
    uint32_t capture_count { 0 };
    uint32_t slot_count { 0 };
    bool anchored_at_start { false };
    bool remembers_failures { true };
    CaseSensitivity case_sensitivity { CaseSensitivity::Sensitive };
};

}

namespace velka::urlpattern::regex_detail {

Result<std::shared_ptr<Regex::Program const>> compile_program(ParsedPattern const&, CaseSensitivity);

// Runs the program like RegExpBuiltinExec with lastIndex 0.
std::optional<Regex::Captures> run_program(Regex::Program const&, std::string_view input);

}
