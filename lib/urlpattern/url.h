#pragma once

#include "lib/result/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::urlpattern {

// A URL record of the URL standard, with the host kept in its serialized form.
struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;
    std::optional<uint16_t> port;
    bool has_opaque_path { false };
    std::string opaque_path;
    std::vector<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool is_special() const;
    bool includes_credentials() const { return !username.empty() || !password.empty(); }
    std::string serialized_path() const;
    std::string serialized_port() const { return port ? std::to_string(*port) : std::string(); }
};

enum class UrlState {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

bool is_special_scheme(std::string_view);
std::optional<uint16_t> default_port(std::string_view scheme);

// The basic URL parser.
Result<Url> parse_url(std::string_view input, Url const* base = nullptr);
// The basic URL parser with a state override: changes the given record in place. Some inputs
// leave the record unchanged without failing, as the standard's setters do.
Result<> parse_url_with_state_override(std::string_view input, Url&, UrlState);

// The URL serializer: the text of a record, fragment included.
std::string serialize_url(Url const&);

}
