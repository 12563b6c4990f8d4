#include "update/url.h"

#include "lib/urlpattern/url.h"

namespace velka::update {

namespace {

// The URL serializer of the URL standard.
std::string serialize(urlpattern::Url const& url)
{
    auto text = url.scheme + ":";
    if (url.host) {
        text += "//";
        if (url.includes_credentials()) {
            text += url.username;
            if (!url.password.empty())
                text += ":" + url.password;
            text += "@";
        }
        text += *url.host;
        if (url.port)
            text += ":" + url.serialized_port();
    } else if (!url.has_opaque_path && url.path.size() > 1 && url.path.front().empty()) {
        text += "/.";
    }
    text += url.serialized_path();
    if (url.query)
        text += "?" + *url.query;
    if (url.fragment)
        text += "#" + *url.fragment;
    return text;
}

}

Result<Url> parse_url(std::string_view text)
{
    // The standard would escape a NUL; one in an address from outside is taken for a forgery.
    auto parsed = urlpattern::parse_url(text);
    if (!parsed || text.find('\0') != std::string_view::npos)
        return failure("invalid URL: " + std::string(text));
    return Url { .text = serialize(*parsed), .scheme = parsed->scheme, .host = parsed->host.value_or("") };
}

}
