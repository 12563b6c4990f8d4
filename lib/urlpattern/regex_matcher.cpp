/*
 * Runs a compiled program by depth-first search. Machine::run calls try_at for one start position
 * after another until one succeeds; try_at follows a single path and keeps the alternatives, along
 * with the old values of overwritten slots, as jobs on m_stack. A failed path pops back to the
 * newest alternative, restoring slots on the way. The visited table and the step count carry over
 * between start positions, so a Machine serves a single run.
 */
#include "lib/urlpattern/regex_program.h"
#include "lib/urlpattern/unicode.h"

#include <algorithm>

namespace velka::urlpattern::regex_detail {

namespace {

class Machine {
public:
    Machine(Regex::Program const& program, std::string_view input)
        : m_program(program)
        , m_input(input)
        , m_slots(program.slot_count, npos)
    {
        size_t bits = program.instructions.size() * (input.size() + 1);
        // The table needs one bit for each instruction at each position, the end included.
        // Programs with progress marks, and inputs whose table would be too large, run under a
        // limit on steps instead.
        m_remember_failures = program.remembers_failures && bits <= max_memory_bits;
        if (m_remember_failures)
            m_visited.assign((bits + 63) / 64, 0);
    }

    std::optional<Regex::Captures> run()
    {
        for (size_t start = 0; start <= m_input.size();) {
            if (try_at(start))
                return captures();
            // The end of the input is itself tried, since an empty match may lie there, but
            // nothing is left to decode after it.
            if (m_program.anchored_at_start || m_gave_up || start == m_input.size())
                break;
            // Steps over a whole sequence so that no attempt begins inside a multi-byte character.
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
            // A group that took no part keeps npos and yields an empty optional, as group 1 of
            // (a)?b does on "b". A group that matched the empty string yields an empty string
            // instead.
            if (begin != npos && end != npos && begin <= end)
                result[index] = std::string(m_input.substr(begin, end - begin));
        }
        return result;
    }

    bool first_visit(uint32_t pc, size_t position)
    {
        // max_steps bounds the whole run, not one start position; once it is passed, the run ends
        // with no match.
        if (!m_remember_failures)
            return ++m_steps <= max_steps || (m_gave_up = true, false);
        size_t bit = pc * (m_input.size() + 1) + position;
        uint64_t mask = uint64_t(1) << (bit % 64);
        // Without marks the outcome depends only on instruction and position, so a state explored
        // before, even from an earlier start, need not be explored again.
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
        // Folding comes before negation, so a case-insensitive [^a] rejects 'A' too: it is found
        // through 'a', and the negation turns that into a failure.
        if (!found && m_program.case_sensitivity == CaseSensitivity::Insensitive)
            found = contains(entry.set, ascii_lower(actual)) || contains(entry.set, ascii_upper(actual));
        return found != entry.negated;
    }

    bool word_before(size_t position) const
    {
        // One byte is enough, because every byte of a non-ASCII character in UTF-8 is 0x80 or
        // higher.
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
            // Restore jobs lie above the alternatives pushed before them, so when such an
            // alternative runs, the slots are back as they were at its Split.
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
                    // At the end of the input even a negated class fails, as there is no character
                    // to consume.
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
                    // The old value has to be pushed before the slot is overwritten, or
                    // backtracking could not bring it back.
                    m_stack.push_back({ Job::Kind::Restore, instruction.x, m_slots[instruction.x] });
                    m_slots[instruction.x] = position;
                    ++pc;
                    break;
                case Op::CheckProgress:
                    // An iteration that ends where its Mark was set has matched the empty string,
                    // so it fails.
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
            // first_visit also returns false when the steps run out; the flag tells that apart
            // from a path that merely failed, and the remaining jobs are dropped.
            if (m_gave_up)
                return false;
        }
        return false;
    }

    Regex::Program const& m_program;
    // A view of the caller's text, which must outlive the Machine; captures() copies what it
    // returns.
    std::string_view m_input;
    std::vector<size_t> m_slots;
    std::vector<Job> m_stack;
    std::vector<uint64_t> m_visited;
    bool m_remember_failures { true };
    bool m_gave_up { false };
    size_t m_steps { 0 };
};

}

std::optional<Regex::Captures> run_program(Regex::Program const& program, std::string_view input)
{
    Machine machine(program, input);
    return machine.run();
}

}
