#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velka {

// The origin of an address: its scheme, host and port, which decide whether two pages are the
// same site. Scheme and host are lower-cased; the port is kept only when it is not the
// scheme's default (80 for http, 443 for https).
struct Origin {
    std::string scheme;
    std::string host;
    // Digits, or empty for none.
    std::string port;

    // "scheme://host" or "scheme://host:port".
    std::string serialized() const;

    bool operator==(Origin const&) const = default;
};

// The origin of an absolute address that names a host ("scheme://[user@]host[:port]..."); none
// for an address without one (about:, data:, a relative address).
std::optional<Origin> origin_of(std::string_view url);

}
