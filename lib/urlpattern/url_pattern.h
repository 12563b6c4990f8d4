#pragma once

#include "lib/result/result.h"
#include "lib/urlpattern/component.h"
#include "lib/urlpattern/url_pattern_init.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velka {

using urlpattern::UrlPatternInit;

enum class IgnoreCase {
    No,
    Yes,
};

struct UrlPatternOptions {
    IgnoreCase ignore_case { IgnoreCase::No };
};

struct UrlPatternComponentResult {
    std::string input;
    // Group names in pattern order; a group that took no part in the match has no value.
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
    UrlPatternComponentResult protocol;
    UrlPatternComponentResult username;
    UrlPatternComponentResult password;
    UrlPatternComponentResult hostname;
    UrlPatternComponentResult port;
    UrlPatternComponentResult pathname;
    UrlPatternComponentResult search;
    UrlPatternComponentResult hash;
};

// A URL pattern of the WHATWG URL Pattern standard: eight component patterns, each compiled
// to a regular expression, matched against the canonical components of a URL.
class UrlPattern {
public:
    // A pattern written as one string, relative to base_url when one is given.
    static Result<UrlPattern> create(std::string_view input, std::optional<std::string_view> base_url = {}, UrlPatternOptions = {});
    static Result<UrlPattern> create(UrlPatternInit const&, UrlPatternOptions = {});

    // Matching fails, and gives no match, for a URL that does not parse.
    bool test(std::string_view url, std::optional<std::string_view> base_url = {}) const;
    bool test(UrlPatternInit const&) const;
    std::optional<UrlPatternResult> exec(std::string_view url, std::optional<std::string_view> base_url = {}) const;
    std::optional<UrlPatternResult> exec(UrlPatternInit const&) const;

    std::string const& protocol() const { return m_protocol.pattern_string; }
    std::string const& username() const { return m_username.pattern_string; }
    std::string const& password() const { return m_password.pattern_string; }
    std::string const& hostname() const { return m_hostname.pattern_string; }
    std::string const& port() const { return m_port.pattern_string; }
    std::string const& pathname() const { return m_pathname.pattern_string; }
    std::string const& search() const { return m_search.pattern_string; }
    std::string const& hash() const { return m_hash.pattern_string; }
    bool has_regexp_groups() const;

private:
    using Component = urlpattern::Component;

    struct Values {
        std::string protocol;
        std::string username;
        std::string password;
        std::string hostname;
        std::string port;
        std::string pathname;
        std::string search;
        std::string hash;
    };

    UrlPattern(Component protocol, Component username, Component password, Component hostname, Component port, Component pathname, Component search, Component hash)
        : m_protocol(std::move(protocol))
        , m_username(std::move(username))
        , m_password(std::move(password))
        , m_hostname(std::move(hostname))
        , m_port(std::move(port))
        , m_pathname(std::move(pathname))
        , m_search(std::move(search))
        , m_hash(std::move(hash))
    {
    }

    std::optional<UrlPatternResult> match(Values const&) const;

    Component m_protocol;
    Component m_username;
    Component m_password;
    Component m_hostname;
    Component m_port;
    Component m_pathname;
    Component m_search;
    Component m_hash;
};

// Splits a pattern string into its components without compiling it, for callers that adjust
// components before creating the pattern.
Result<UrlPatternInit> parse_url_pattern_string(std::string_view input);

}
