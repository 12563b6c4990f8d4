#include "lib/urlpattern/canonicalize.h"

#include "lib/urlpattern/host.h"
#include "lib/urlpattern/percent_encoding.h"
#include "lib/urlpattern/unicode.h"
#include "lib/urlpattern/url.h"

namespace velka::urlpattern {

Result<std::string> canonicalize_protocol(std::string_view value)
{
    if (value.empty())
        return std::string();
    auto url = TRY(parse_url(std::string(value) + "://dummy.invalid/"));
    return url.scheme;
}

Result<std::string> canonicalize_username(std::string_view value)
{
    return percent_encode(utf8::decode_lossy(value), PercentEncodeSet::Userinfo);
}

Result<std::string> canonicalize_password(std::string_view value)
{
    return percent_encode(utf8::decode_lossy(value), PercentEncodeSet::Userinfo);
}

Result<std::string> canonicalize_hostname(std::string_view value)
{
    // A hostname stops where the host state of the URL parser stops, and is then parsed as a
    // special host. Unlike a URL's host it is not percent-decoded and may hold a "%", which
    // leaves the pattern free to spell hosts that only a non-special scheme can carry; a
    // backslash is refused rather than read as a path separator.
    std::u32string host;
    for (char32_t c : utf8::decode_lossy(value)) {
        if (c == 0x09 || c == 0x0A || c == 0x0D)
            continue;
        if (c == U'/' || c == U'?' || c == U'#')
            break;
        host.push_back(c);
    }
    if (host.empty())
        return std::string();
    if (host[0] == U'[')
        return parse_host(host, HostKind::Special);
    for (char32_t c : host) {
        if (is_forbidden_host_code_point(c))
            return failure("Invalid hostname");
    }
    auto ascii = TRY(domain_to_ascii(host, DomainCheck::ForbiddenHostCodePoints));
    auto code_points = utf8::decode_lossy(ascii);
    if (ends_in_a_number(code_points))
        return parse_ipv4(code_points);
    return ascii;
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value)
{
    std::string result;
    for (unsigned char c : value) {
        if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':')
            return failure("Invalid IPv6 hostname");
        result.push_back(static_cast<char>(ascii_lower(c)));
    }
    return result;
}

Result<std::string> canonicalize_port_for_protocol(std::string_view value, std::optional<std::string_view> protocol)
{
    if (value.empty())
        return std::string();
    Url url;
    if (protocol)
        url.scheme = *protocol;
    TRY(parse_url_with_state_override(value, url, UrlState::Port));
    return url.serialized_port();
}

Result<std::string> canonicalize_pathname(std::string_view value)
{
    if (value.empty())
        return std::string();
    // A relative path is given a throw-away first segment so that its leading dot segments
    // stay; the segment is cut off again afterwards.
    bool leading_slash = value[0] == '/';
    std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
    Url url;
    TRY(parse_url_with_state_override(modified, url, UrlState::PathStart));
    auto result = url.serialized_path();
    if (!leading_slash)
        result = result.size() >= 2 ? result.substr(2) : std::string();
    return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value)
{
    if (value.empty())
        return std::string();
    Url url;
    url.has_opaque_path = true;
    TRY(parse_url_with_state_override(value, url, UrlState::OpaquePath));
    return url.serialized_path();
}

Result<std::string> canonicalize_search(std::string_view value)
{
    if (value.empty())
        return std::string();
    Url url;
    url.query = "";
    TRY(parse_url_with_state_override(value, url, UrlState::Query));
    return url.query.value_or("");
}

Result<std::string> canonicalize_hash(std::string_view value)
{
    if (value.empty())
        return std::string();
    Url url;
    url.fragment = "";
    TRY(parse_url_with_state_override(value, url, UrlState::Fragment));
    return url.fragment.value_or("");
}

}
