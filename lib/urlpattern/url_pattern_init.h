#pragma once

#include <optional>
#include <string>

namespace velka::urlpattern {

// The components of a pattern or of an input given one by one; an absent member takes its
// value from the base URL, or becomes a wildcard in a pattern.
struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;
};

}
