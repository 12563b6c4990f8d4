/*
 * Finds a header by name, ignoring the case of ASCII letters; other bytes must match exactly. The
 * first match wins, and the returned view points into the caller's headers, which must outlive it.
 */
#include "platform/http_client.h"

#include <algorithm>

namespace velka::platform {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

}

std::optional<std::string_view> find_header(std::vector<HttpHeader> const& headers, std::string_view name)
{
    for (auto const& header : headers) {
        if (equal_ignoring_case(header.name, name))
            return header.value;
    }
    return std::nullopt;
}

}
