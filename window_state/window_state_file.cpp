#include "window_state/window_state_file.h"

#include <nlohmann/json.hpp>

#include <array>
#include <bitset>
#include <cstdio>
#include <limits>

namespace velka::window_state {

namespace {

enum class MemberType {
    Unsigned32,
    Signed32,
    Boolean,
};

struct Member {
    std::string_view name;
    MemberType type;
};

// The record's members in the order of the file format.
constexpr std::array<Member, 10> members { {
    { "width", MemberType::Unsigned32 },
    { "height", MemberType::Unsigned32 },
    { "x", MemberType::Signed32 },
    { "y", MemberType::Signed32 },
    { "prev_x", MemberType::Signed32 },
    { "prev_y", MemberType::Signed32 },
    { "maximized", MemberType::Boolean },
    { "visible", MemberType::Boolean },
    { "decorated", MemberType::Boolean },
    { "fullscreen", MemberType::Boolean },
} };

// A value that may fill a member: an integer within 64 bits, or a boolean.
struct MemberValue {
    enum class Kind {
        Integer,
        Boolean,
    };
    Kind kind { Kind::Integer };
    std::int64_t number { 0 };
    bool boolean { false };
};

void store_member(WindowState& state, size_t index, MemberValue value)
{
    switch (index) {
    case 0: state.width = static_cast<std::uint32_t>(value.number); break;
    case 1: state.height = static_cast<std::uint32_t>(value.number); break;
    case 2: state.x = static_cast<std::int32_t>(value.number); break;
    case 3: state.y = static_cast<std::int32_t>(value.number); break;
    case 4: state.prev_x = static_cast<std::int32_t>(value.number); break;
    case 5: state.prev_y = static_cast<std::int32_t>(value.number); break;
    case 6: state.maximized = value.boolean; break;
    case 7: state.visible = value.boolean; break;
    case 8: state.decorated = value.boolean; break;
    case 9: state.fullscreen = value.boolean; break;
    }
}

// Reads the file with the parser's event interface, so that duplicate members, integer ranges
// and the end of the text are judged exactly as the format says, whatever the parser would build.
class StateFileReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    WindowStateMap take_states() { return std::move(m_states); }

    bool null() override { return other_value(); }
    bool boolean(bool value) override { return member_value({ .kind = MemberValue::Kind::Boolean, .boolean = value }); }
    bool number_integer(number_integer_t value) override { return member_value({ .number = value }); }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return other_value();
        return member_value({ .number = static_cast<std::int64_t>(value) });
    }
    bool number_float(number_float_t, string_t const&) override { return other_value(); }
    bool string(string_t&) override { return other_value(); }
    bool binary(binary_t&) override { return other_value(); }

    bool start_object(std::size_t) override
    {
        switch (m_place) {
        case Place::Start:
            m_place = Place::Labels;
            return true;
        case Place::Labels:
            begin_record(Place::RecordObject);
            return true;
        default:
            return enter_nested();
        }
    }
    bool key(string_t& name) override
    {
        if (m_place == Place::Labels) {
            m_label = name;
            return true;
        }
        if (m_place != Place::RecordObject)
            return m_place == Place::Ignored;
        m_member = member_index(name);
        if (m_member == members.size())
            m_place = Place::IgnoredMember;
        return true;
    }
    bool end_object() override
    {
        switch (m_place) {
        case Place::Labels:
            m_place = Place::End;
            return true;
        case Place::RecordObject:
            return end_record();
        case Place::Ignored:
            return leave_ignored();
        default:
            return false;
        }
    }
    bool start_array(std::size_t) override
    {
        switch (m_place) {
        case Place::Labels:
            begin_record(Place::RecordArray);
            return true;
        default:
            return enter_nested();
        }
    }
    bool end_array() override
    {
        if (m_place == Place::RecordArray)
            return end_record();
        if (m_place == Place::Ignored)
            return leave_ignored();
        return false;
    }
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override { return false; }

private:
    enum class Place {
        Start,
        Labels,
        RecordObject,
        RecordArray,
        // The value of a member that the record does not have is about to come.
        IgnoredMember,
        // Inside an object or array that is such a value.
        Ignored,
        End,
    };

    static size_t member_index(std::string_view name)
    {
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i].name == name)
                return i;
        }
        return members.size();
    }

    void begin_record(Place place)
    {
        m_place = place;
        m_record = {};
        m_seen.reset();
        m_next_array_index = 0;
    }

    bool end_record()
    {
        if (!m_seen.all())
            return false;
        m_states.insert_or_assign(m_label, m_record);
        m_place = Place::Labels;
        return true;
    }

    // An object or array is a value only where values are ignored.
    bool enter_nested()
    {
        if (m_place == Place::IgnoredMember) {
            m_place = Place::Ignored;
            m_ignored_depth = 1;
            return true;
        }
        if (m_place == Place::Ignored) {
            ++m_ignored_depth;
            return true;
        }
        return false;
    }

    bool leave_ignored()
    {
        if (--m_ignored_depth == 0)
            m_place = Place::RecordObject;
        return true;
    }

    static bool fits(MemberType type, MemberValue value)
    {
        switch (type) {
        case MemberType::Boolean:
            return value.kind == MemberValue::Kind::Boolean;
        case MemberType::Unsigned32:
            return value.kind == MemberValue::Kind::Integer && value.number >= 0
                && value.number <= std::numeric_limits<std::uint32_t>::max();
        case MemberType::Signed32:
            return value.kind == MemberValue::Kind::Integer && value.number >= std::numeric_limits<std::int32_t>::min()
                && value.number <= std::numeric_limits<std::int32_t>::max();
        }
        return false;
    }

    // A value that fills no member (null, a text, a fraction, a huge number) is allowed only
    // where values are ignored.
    bool other_value()
    {
        if (m_place == Place::IgnoredMember) {
            m_place = Place::RecordObject;
            return true;
        }
        return m_place == Place::Ignored;
    }

    bool member_value(MemberValue value)
    {
        size_t index = 0;
        switch (m_place) {
        case Place::IgnoredMember:
            m_place = Place::RecordObject;
            return true;
        case Place::Ignored:
            return true;
        case Place::RecordObject:
            index = m_member;
            break;
        case Place::RecordArray:
            index = m_next_array_index++;
            if (index >= members.size())
                return false;
            break;
        default:
            return false;
        }
        if (m_seen.test(index) || !fits(members[index].type, value))
            return false;
        m_seen.set(index);
        store_member(m_record, index, value);
        return true;
    }

    Place m_place { Place::Start };
    std::string m_label;
    WindowState m_record;
    std::bitset<members.size()> m_seen;
    size_t m_member { 0 };
    size_t m_next_array_index { 0 };
    size_t m_ignored_depth { 0 };
    WindowStateMap m_states;
};

}

Result<WindowStateMap> read_window_state_file(std::string_view text)
{
    // The parser would skip a byte order mark, which is no white space of the format.
    if (text.starts_with("\xEF\xBB\xBF"))
        return failure("the window state file is malformed");
    StateFileReader reader;
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true);
    } catch (nlohmann::json::exception const&) {
        parsed = false;
    }
    if (!parsed)
        return failure("the window state file is malformed");
    return reader.take_states();
}

static void append_json_string(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

static std::string member_text(WindowState const& state, size_t index)
{
    auto boolean = [](bool value) { return std::string(value ? "true" : "false"); };
    switch (index) {
    case 0: return std::to_string(state.width);
    case 1: return std::to_string(state.height);
    case 2: return std::to_string(state.x);
    case 3: return std::to_string(state.y);
    case 4: return std::to_string(state.prev_x);
    case 5: return std::to_string(state.prev_y);
    case 6: return boolean(state.maximized);
    case 7: return boolean(state.visible);
    case 8: return boolean(state.decorated);
    default: return boolean(state.fullscreen);
    }
}

std::string write_window_state_file(WindowStateMap const& states)
{
    if (states.empty())
        return "{}";
    std::string out = "{\n";
    bool first_label = true;
    for (auto const& [label, state] : states) {
        if (!first_label)
            out += ",\n";
        first_label = false;
        out += "  ";
        append_json_string(out, label);
        out += ": {\n";
        for (size_t i = 0; i < members.size(); ++i) {
            out += "    \"";
            out += members[i].name;
            out += "\": ";
            out += member_text(state, i);
            out += i + 1 < members.size() ? ",\n" : "\n";
        }
        out += "  }";
    }
    out += "\n}";
    return out;
}

}
