#pragma once

#include "lib/result/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::facilities {

// What a notification may carry, in bytes of UTF-8. A title or a body past its bound is cut at
// the end of a whole character, as a desktop shows only their first lines anyway; an icon, the
// extra data or a whole record past its bound is refused, since cutting them would change what
// the page gets back. Every bound keeps a notification far below what the session bus carries in
// one message, and what the host keeps for a click small.
// - title: a sender's name or a conversation's, a line on screen; 4 KiB is a thousand characters
//   of any script.
// - body: a chat message as a desktop shows it, a few lines; 64 KiB is pages of text.
// - icon (and largeIcon): an address, at most a small image as a data address; 256 KiB.
// - extra: the page's own data for the click (ids, a route); 64 KiB as JSON text.
// - the whole record as JSON text, as a click gives it back: 1 MiB.
inline constexpr std::size_t max_title_bytes = 4 * 1024;
inline constexpr std::size_t max_body_bytes = 64 * 1024;
inline constexpr std::size_t max_icon_bytes = 256 * 1024;
inline constexpr std::size_t max_extra_bytes = 64 * 1024;
inline constexpr std::size_t max_record_bytes = 1024 * 1024;

// The "options" of a notify call. Every member is optional and checked for its type; members
// of other names are ignored. Only what the desktop shows is kept, next to the record as the page
// gave it (with its title and body cut to their bounds) as JSON text, which action events carry
// back.
struct NotificationRecord {
    std::optional<std::int32_t> id;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<std::string> action_type_id;
    std::optional<std::string> sound;
    std::string given;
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
