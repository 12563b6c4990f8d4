/*
 * Flattens a parsed pattern tree into the linear instruction list that the matcher runs.
 * compile_program sizes the slots, then wraps the output of Compiler::emit in the two saves of the
 * whole match and a final Match. emit recurses through the tree and appends to one vector, so
 * forward targets are patched by index once the code they skip is written. Repetition copies the
 * body, which is why the size is checked along the way.
 */
#include "lib/urlpattern/regex_program.h"

namespace velka::urlpattern::regex_detail {

namespace {

class Compiler {
public:
    explicit Compiler(Regex::Program& program)
        : m_program(program)
    {
    }

    Result<> emit(Node const& node)
    {
        // Checked on entry to every node, because nested counts multiply: (a{100}){100} asks for
        // 10000 copies of a, and expansion has to stop soon after the limit.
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
            // The end of the alternation is known only now, after the last branch.
            for (auto jump : jumps)
                code[jump].x = static_cast<uint32_t>(code.size());
            break;
        }
        case Node::Kind::Capture:
            // Group 1 uses slots 2 and 3; slots 0 and 1 belong to the whole match.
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
        // The required copies carry no progress check, since an iteration within the minimum may
        // match the empty string.
        for (uint32_t index = 0; index < node.min; ++index)
            TRY(emit(body));
        // With min 1 and body a, the code is a, Split, a, Jump: the Split enters the second a or
        // leaves past the Jump, which leads back to the Split.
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
        // Giving up one optional iteration gives up those after it, so all splits share one exit:
        // a{1,3} is a, Split, a, Split, a, and both splits leave past the last a.
        for (auto split : splits)
            set_split(split, split + 1, code.size(), node.greedy);
        return {};
    }

    void set_split(size_t split, size_t body, size_t exit, bool greedy)
    {
        // The matcher follows x first and keeps y for backtracking, so greediness is just the
        // order of the two.
        auto& instruction = m_program.instructions[split];
        instruction.x = static_cast<uint32_t>(greedy ? body : exit);
        instruction.y = static_cast<uint32_t>(greedy ? exit : body);
    }

    uint32_t allocate_slot()
    {
        // With a mark, the outcome of a state depends on the slot as well as on instruction and
        // position, so a remembered failure could reject a state that would now succeed. One such
        // slot turns the memory off for the whole program.
        m_program.remembers_failures = false;
        return m_program.slot_count++;
    }

    Regex::Program& m_program;
};

// True only where every match must begin at position 0, as the matcher then tries no other start.
// Alternations and repeats answer false even when they hold ^, because in ^a|b or (?:^a)? a match
// may avoid it; a false answer only costs extra attempts.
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

Result<std::shared_ptr<Regex::Program const>> compile_program(ParsedPattern const& parsed, CaseSensitivity case_sensitivity)
{
    auto program = std::make_shared<Regex::Program>();
    program->capture_count = parsed.capture_count;
    // Must be set before emit, because progress slots are numbered upwards from here.
    program->slot_count = (program->capture_count + 1) * 2;
    program->case_sensitivity = case_sensitivity;
    program->anchored_at_start = starts_with_begin_assertion(parsed.root);
    Compiler compiler(*program);
    program->instructions.push_back({ .op = Op::Save, .x = 0 });
    TRY(compiler.emit(parsed.root));
    program->instructions.push_back({ .op = Op::Save, .x = 1 });
    program->instructions.push_back({ .op = Op::Match });
    // emit checks the size before it appends, so the last instructions are counted only here.
    if (program->instructions.size() > max_program_size)
        return failure("Regular expression too large");
    return std::shared_ptr<Regex::Program const>(std::move(program));
}

}
