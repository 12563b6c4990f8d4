#pragma once

#include "platform/http_client.h"

#include <cstddef>
#include <string_view>

namespace velka::platform {

// What every system's HTTP client holds to, whatever its stack would do by itself.

// Large enough that a fast local transfer costs few calls into the handler.
inline constexpr std::size_t http_receive_buffer_size = 256 * 1024;
// As many as browsers follow; a longer chain is taken for a loop.
inline constexpr int maximum_http_redirects = 10;

// Whether a request that follows the given schemes may go to an address of this (lower-case)
// scheme: https always, http only where the request allows it.
inline bool redirect_scheme_allowed(std::string_view scheme, RedirectSchemes schemes)
{
    return scheme == "https" || (scheme == "http" && schemes == RedirectSchemes::HttpOrHttps);
}

}
