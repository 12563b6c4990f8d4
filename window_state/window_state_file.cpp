#include "window_state/window_state_file.h"
#include "lib/bounded_json/bounded_json.h"

#include <nlohmann/json.hpp>

#include <array>
#include <bitset>
#include <limits>
#include <utility>
#include <variant>

namespace velka::window_state {

namespace {

// The record's members in the order of the file format: the name, and the field whose type
// decides what the member holds (an unsigned or signed 32-bit integer, or a boolean).
struct Member {
    std::string_view name;
    std::variant<std::uint32_t WindowState::*, std::int32_t WindowState::*, bool WindowState::*> field;
};

constexpr std::array<Member, 10> members { {
    { "width", &WindowState::width },
    { "height", &WindowState::height },
    { "x", &WindowState::x },
    { "y", &WindowState::y },
    { "prev_x", &WindowState::prev_x },
    { "prev_y", &WindowState::prev_y },
    { "maximized", &WindowState::maximized },
    { "visible", &WindowState::visible },
    { "decorated", &WindowState::decorated },
    { "fullscreen", &WindowState::fullscreen },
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

// Stores the value in the member's field if it has the field's type and fits in it.
bool store_member(WindowState& state, Member const& member, MemberValue value)
{
    return std::visit(
        [&]<typename T>(T WindowState::* field) {
            if constexpr (std::is_same_v<T, bool>) {
                if (value.kind != MemberValue::Kind::Boolean)
                    return false;
                state.*field = value.boolean;
            } else {
                if (value.kind != MemberValue::Kind::Integer || !std::in_range<T>(value.number))
                    return false;
                if (std::is_same_v<T, std::uint32_t> && value.number > max_window_side)
                    return false;
                state.*field = static_cast<T>(value.number);
            }
            return true;
        },
        member.field);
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
        if (m_seen.test(index) || !store_member(m_record, members[index], value))
            return false;
        m_seen.set(index);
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
    if (!bounded_json::sax_parse(text, reader, max_state_file_depth))
        return failure("the window state file is malformed");
    return reader.take_states();
}

std::string write_window_state_file(WindowStateMap const& states)
{
    // Ordered, so that the members come in the table's order.
    nlohmann::ordered_json file = nlohmann::ordered_json::object();
    for (auto const& entry : states) {
        nlohmann::ordered_json record;
        for (auto const& member : members)
            std::visit([&](auto field) { record[std::string(member.name)] = entry.second.*field; }, member.field);
        file[entry.first] = std::move(record);
    }
    // A label that is not UTF-8 is written with U+FFFD for what cannot be text.
    return file.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}
