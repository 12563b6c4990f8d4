#pragma once

#include "lib/result/result.h"

#include <string>
#include <string_view>

namespace velka::update {

// An absolute address as the HTTP client will request it.
struct Url {
    std::string text;
    std::string scheme;
};

// Parses with the HTTP client's own parser, so that an address accepted here is one it can
// request; the text comes back in the parser's normalized form.
Result<Url> parse_url(std::string_view text);

}
