#pragma once

#include "lib/result/result.h"
#include "platform/call.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velka::platform {

// How deep the JSON of one call may nest. The program's commands take flat records (a
// notification with its actions is four levels); 128 leaves ample room for any page's own data
// while every copy, comparison and re-serialization of the value stays far from the stack's end.
inline constexpr std::size_t page_call_max_depth = 128;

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

}
