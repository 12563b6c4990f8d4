/*
 * Turns the JSON that a page sends for notifications into checked values, or into a failure whose
 * text names what was wrong. Tables of member names and types drive one shared check, which runs
 * before members are read, so the conversions after it do not meet a wrong type. A notification
 * record is then measured, cut where that is allowed and written out again as JSON text, while
 * action types keep just their identifiers and titles.
 */
#include "facilities/notification_record.h"
#include "lib/bounded_json/bounded_json.h"
#include "lib/utf8/utf8.h"
#include "platform/call_arguments.h"

#include <algorithm>
#include <limits>

namespace velka::facilities {

using Json = nlohmann::json;

namespace {

// The two integer kinds differ in range alone: Integer32 guards the notification's id, which is
// later cast to 32 bits.
enum class Type {
    Text,
    Boolean,
    Integer32,
    Integer,
    Object,
    TextList,
    ObjectList,
};

struct Member {
    char const* name;
    Type type;
};

}

// The check walks this table in order, so of several wrong members the first one listed here is
// reported. What "schedule" or "attachments" hold inside is not checked.
static constexpr Member record_members[] = {
    { "id", Type::Integer32 },
    { "channelId", Type::Text },
    { "title", Type::Text },
    { "body", Type::Text },
    { "schedule", Type::Object },
    { "largeBody", Type::Text },
    { "summary", Type::Text },
    { "actionTypeId", Type::Text },
    { "group", Type::Text },
    { "groupSummary", Type::Boolean },
    { "sound", Type::Text },
    { "inboxLines", Type::TextList },
    { "icon", Type::Text },
    { "largeIcon", Type::Text },
    { "iconColor", Type::Text },
    { "attachments", Type::ObjectList },
    { "extra", Type::Object },
    { "ongoing", Type::Boolean },
    { "autoCancel", Type::Boolean },
    { "silent", Type::Boolean },
    { "when", Type::Integer },
    { "usesChronometer", Type::Boolean },
    { "chronometerCountDown", Type::Boolean },
};

static constexpr Member action_members[] = {
    { "id", Type::Text },
    { "title", Type::Text },
    { "requiresAuthentication", Type::Boolean },
    { "foreground", Type::Boolean },
    { "destructive", Type::Boolean },
    { "input", Type::Boolean },
    { "inputButtonTitle", Type::Text },
    { "inputPlaceholder", Type::Text },
};

static constexpr Member action_type_members[] = {
    { "id", Type::Text },
    { "hiddenPreviewsBodyPlaceholder", Type::Text },
    { "customDismissAction", Type::Boolean },
    { "allowInCarPlay", Type::Boolean },
    { "hiddenPreviewsShowTitle", Type::Boolean },
    { "hiddenPreviewsShowSubtitle", Type::Boolean },
};

static bool has_type(Json const& value, Type type)
{
    switch (type) {
    case Type::Text:
        return value.is_string();
    case Type::Boolean:
        return value.is_boolean();
    case Type::Integer32:
        // Numbers held as unsigned are compared as unsigned first. Read as a signed 64-bit value,
        // 18446744073709551615 would become -1 and pass the range test below.
        if (value.is_number_unsigned())
            return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
        return value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min()
            && value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    case Type::Integer:
        // is_number_integer is true for unsigned values too, hence the extra bound:
        // 9223372036854775807 passes and 9223372036854775808 does not. A number written as 1.0 is
        // a float to the library and fails.
        return value.is_number_integer() && (!value.is_number_unsigned() || value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    case Type::Object:
        return value.is_object();
    case Type::TextList:
        // An empty list passes, but a null inside a list does not: null counts as absent only for
        // a member itself.
        return value.is_array() && std::all_of(value.begin(), value.end(), [](Json const& item) { return item.is_string(); });
    case Type::ObjectList:
        return value.is_array() && std::all_of(value.begin(), value.end(), [](Json const& item) { return item.is_object(); });
    }
    return false;
}

static char const* type_name(Type type)
{
    switch (type) {
    case Type::Text:
        return "a text";
    case Type::Boolean:
        return "a boolean";
    case Type::Integer32:
        return "a signed 32-bit integer";
    case Type::Integer:
        return "an integer";
    case Type::Object:
        return "an object";
    case Type::TextList:
        return "a list of texts";
    case Type::ObjectList:
        return "a list of objects";
    }
    return "";
}

// A member given as null counts as absent, as JSON writes an absent optional value.
template<std::size_t N>
static Result<> check_members(Json const& object, Member const (&members)[N], char const* what)
{
    // Needed before the loop, because find on a list or a number gives end(): without this test
    // such a value would pass as an object with no members.
    if (!object.is_object())
        return failure(std::string("invalid ") + what + ": expected an object");
    for (auto const& member : members) {
        auto value = object.find(member.name);
        if (value == object.end() || value->is_null())
            continue;
        if (!has_type(*value, member.type))
            return failure(std::string("invalid ") + what + ": member \"" + member.name + "\" must be " + type_name(member.type));
    }
    return {};
}

// Gives none for an absent member, for null and for a value of another type alike, so a caller
// that requires the member must turn none into a failure itself.
static std::optional<std::string> text(Json const& object, char const* name)
{
    auto value = object.find(name);
    if (value == object.end() || !value->is_string())
        return {};
    return value->get<std::string>();
}

static std::string too_large(char const* member, std::size_t bound)
{
    return std::string("invalid notification: member \"") + member + "\" is larger than " + std::to_string(bound) + " bytes";
}

// Cuts a text member of the record to its bound, in the record too.
static std::optional<std::string> cut_text(Json& record, char const* name, std::size_t bound)
{
    auto value = record.find(name);
    if (value == record.end() || !value->is_string())
        return {};
    auto const& full = value->get_ref<std::string const&>();
    // The shortened string is complete before it replaces the value, which matters because full
    // refers to the text inside that value. The result is then read from the value again, not
    // through full.
    if (full.size() > bound)
        *value = std::string(utf8::cut_to_bytes(full, bound));
    return value->get<std::string>();
}

Result<NotificationRecord> read_notification_record(Json const& options)
{
    TRY(check_members(options, record_members, "notification"));
    for (char const* name : { "icon", "largeIcon" }) {
        if (auto icon = text(options, name); icon && icon->size() > max_icon_bytes)
            return failure(too_large(name, max_icon_bytes));
    }
    // Measured as JSON text, so quotes, braces and escapes count towards the bound.
    if (auto extra = options.find("extra"); extra != options.end() && bounded_json::text(*extra).size() > max_extra_bytes)
        return failure(too_large("extra", max_extra_bytes));

    Json given = options;
    NotificationRecord record;
    if (auto id = options.find("id"); id != options.end() && !id->is_null())
        record.id = static_cast<std::int32_t>(id->get<std::int64_t>());
    record.title = cut_text(given, "title", max_title_bytes);
    record.body = cut_text(given, "body", max_body_bytes);
    record.action_type_id = text(options, "actionTypeId");
    record.sound = text(options, "sound");
    // Written after the cuts, so a body of 2 MiB adds no more than its first 64 KiB, plus escapes,
    // to the size tested next. Members without a bound of their own, such as "largeBody", and
    // members of unknown names are limited by that test alone.
    record.given = bounded_json::text(given);
    if (record.given.size() > max_record_bytes)
        return failure("invalid notification: the record is larger than " + std::to_string(max_record_bytes) + " bytes");
    return record;
}

Result<NotificationRecord> read_notification_record_text(std::string_view json_text)
{
    auto options = bounded_json::parse(json_text, platform::max_argument_depth);
    if (!options)
        return failure("invalid notification: " + options.error().message);
    return read_notification_record(*options);
}

// One bad entry fails the whole list, so a caller never gets part of it. An empty list gives an
// empty result, and repeated identifiers are all kept, in the order given.
Result<std::vector<ActionType>> read_action_types(Json const& types)
{
    if (!types.is_array())
        return failure("invalid action types: expected a list");
    std::vector<ActionType> result;
    for (auto const& type : types) {
        TRY(check_members(type, action_type_members, "action type"));
        auto id = text(type, "id");
        auto actions = type.find("actions");
        // "actions" is not in the member table, so its type is tested here. The table check also
        // lets an absent or null "id" pass, which this turns into a failure.
        if (!id || actions == type.end() || !actions->is_array())
            return failure("invalid action type: \"id\" and \"actions\" are required");
        ActionType action_type { *id, {} };
        for (auto const& action : *actions) {
            TRY(check_members(action, action_members, "action"));
            auto action_id = text(action, "id");
            auto title = text(action, "title");
            if (!action_id || !title)
                return failure("invalid action: \"id\" and \"title\" are required");
            action_type.actions.push_back(Action { *action_id, *title });
        }
        result.push_back(std::move(action_type));
    }
    return result;
}

}
