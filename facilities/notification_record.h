#pragma once

#include "lib/result/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::facilities {

// The "options" of a notify call. Every member is optional and checked for its type; members
// of other names are ignored. Only what the desktop shows is kept, next to the record exactly as
// the page gave it, which action events carry back.
struct NotificationRecord {
    std::optional<std::int32_t> id;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<std::string> action_type_id;
    std::optional<std::string> sound;
    nlohmann::json given;
};

Result<NotificationRecord> read_notification_record(nlohmann::json const& options);
// The same from JSON text, for input that has not been parsed yet; it may nest as deeply as a
// command's arguments may.
Result<NotificationRecord> read_notification_record_text(std::string_view json_text);

struct Action {
    std::string id;
    std::string title;
};

struct ActionType {
    std::string id;
    std::vector<Action> actions;
};

// The "types" argument of register_action_types.
Result<std::vector<ActionType>> read_action_types(nlohmann::json const& types);

}
