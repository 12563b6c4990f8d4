#pragma once

#include "lib/result/result.h"
#include "platform/call.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velka::platform {

// How deep the JSON of one call may nest. The program's commands take flat records (a
// notification with its actions is four levels); 128 leaves ample room for any page's own data
// while every copy, comparison and re-serialization of the value stays far from the stack's end.
inline constexpr std::size_t page_call_max_depth = 128;

// How long the JSON text of one call may be. The largest real call is a notification, whose texts
// and icon address the notification facility bounds far below this and whose record of the page's
// own data is a few kilobytes; 4 MiB leaves room for all of them together, while a longer text,
// which a parsed document would hold some forty times over on the main thread, is refused unread.
inline constexpr std::size_t page_call_max_size = 4 * 1024 * 1024;

// One page call as the transport frames it, once its envelope has been opened.
struct PageCall {
    std::string command;
    CallArguments arguments;
    CallHeaders headers;
};

// Reads the call of an envelope: {"cmd", "callback", "error", then "payload" or "raw", and
// "headers"}. Never throws: any input that is not a well-formed call, or that nests deeper than
// page_call_max_depth, is an error.
Result<PageCall> parse_page_call(std::string_view json);

// The call's command name, the text of its top-level "cmd" member, found without parsing the
// rest: the transport writes it first, so that a call is judged by its name and sender before its
// arguments cost anything. None when the text does not begin as an object or the member is not a
// text. A text that parse_page_call reads with another name (a duplicate member) is no call.
std::optional<std::string> read_page_call_command(std::string_view json);

// Whether a call that parse_page_call refused was refused for nesting too deep; only asked once
// the parse has failed, so that a call that parses is not scanned twice.
bool page_call_nests_too_deep(std::string_view json);

}
