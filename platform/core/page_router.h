#pragma once

#include "platform/backend.h"
#include "platform/call.h"
#include "platform/core/dropped_messages.h"

#include <string_view>

namespace velka::platform {

class App;

// The calling document's origin: local for the app origin, otherwise remote with the origin
// (scheme, host and port) of the given origin or address; "null" for one that has no host.
CallOrigin page_origin(std::string_view origin_or_url, std::string_view app_origin);

// Handles one message that a page posted to the host: the key first, then the envelope, then the
// call; a message that fails any of them is dropped at once, unanswered, and counted in the report.
void route_page_message(App&, PageMessage, DroppedMessages&);

}
