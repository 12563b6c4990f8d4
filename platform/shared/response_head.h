#pragma once

#include "platform/http_client.h"

#include <string_view>
#include <vector>

namespace velka::platform {

// The headers of a response head as a system HTTP stack hands it over: the status line, then one
// "Name: value" a line, lines ending in CRLF (or LF). The value loses the blanks around it; a line
// without a name before its colon, or with a control character in its value, is not a header and
// is passed over.
std::vector<HttpHeader> parse_response_headers(std::string_view head);

}
