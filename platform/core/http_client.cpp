#include "platform/http_client.h"
#include "lib/utf8/ascii_case.h"

namespace velka::platform {

std::optional<std::string_view> find_header(std::vector<HttpHeader> const& headers, std::string_view name)
{
    for (auto const& header : headers) {
        if (utf8::ascii_equal_ignoring_case(header.name, name))
            return header.value;
    }
    return std::nullopt;
}

}
