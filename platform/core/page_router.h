#pragma once

#include "lib/result/result.h"
#include "platform/backend.h"
#include "platform/call.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velka::platform {

class App;

// One page call as the transport frames it, before the host has looked at it.
struct PageCall {
    std::optional<std::string> key;
    std::string command;
    std::uint32_t callback { 0 };
    std::uint32_t error { 0 };
    CallArguments arguments;
    // The "headers" member of the call's options, as JSON text; empty when the call had none.
    std::string headers_json;
};

// Reads one message of the page transport. Never throws: any input that is not a well-formed
// call is an error.
Result<PageCall> parse_page_message(std::string_view body);

// The calling page's origin: local for the app origin, otherwise remote with the origin of the
// page's address ("null" for an address that has no host).
CallOrigin page_origin(std::string_view page_url, std::string_view app_origin);

// The answer to one call as the page's transport reads it.
std::string frame_reply(CallReply const&);

// Handles one message that a page posted to the host.
void route_page_message(App&, PageMessage);

}
