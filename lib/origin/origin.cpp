/*
 * Extracts the scheme, host and port from an absolute address so that two addresses can be
 * compared by origin. The authority is cut out first, then stripped of user information, then
 * split into host and port. Lower-casing and dropping the default port come last, so equal origins
 * have equal fields.
 */
#include "lib/origin/origin.h"
#include "lib/utf8/ascii_case.h"

#include <algorithm>

namespace velka {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_scheme(std::string_view text)
{
    return !text.empty() && is_ascii_alpha(text.front()) && std::all_of(text.begin(), text.end(), [](char c) {
        return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
    });
}

// An empty result means that the scheme has no default known here.
std::string_view default_port(std::string_view scheme)
{
    if (scheme == "https")
        return "443";
    if (scheme == "http")
        return "80";
    return {};
}

}

std::string Origin::serialized() const
{
    return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

std::optional<Origin> origin_of(std::string_view url)
{
    auto const colon = url.find(':');
    if (colon == std::string_view::npos || !is_scheme(url.substr(0, colon)) || url.substr(colon + 1, 2) != "//")
        return std::nullopt;
    auto authority = url.substr(colon + 3);
    // A backslash ends the host as a slash does, which is how browsers read http and https
    // addresses.
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    // The last "@" counts, so "user@a@host" gives "host".
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);

    // The port's colon is the last one outside the brackets of an IPv6 address.
    std::string_view host = authority;
    std::string_view port;
    auto const port_colon = authority.rfind(':');
    auto const bracket = authority.rfind(']');
    // In "[::1]:8080" the last colon follows the bracket and starts the port; in "[::1]" it lies
    // inside, so the whole text is the host.
    if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
        host = authority.substr(0, port_colon);
        port = authority.substr(port_colon + 1);
    }
    if (host.empty())
        return std::nullopt;

    Origin origin { utf8::ascii_lowercase(url.substr(0, colon)), utf8::ascii_lowercase(host), std::string(port) };
    if (origin.port == default_port(origin.scheme))
        origin.port.clear();
    return origin;
}

}
