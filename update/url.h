#pragma once

#include "lib/result/result.h"

#include <string>
#include <string_view>

namespace velka::update {

// An absolute address as the HTTP client will request it.
struct Url {
    std::string text;
    std::string scheme;
    // Empty for an address without one.
    std::string host;
};

// Parses by the URL standard, as the web view does, so that an address accepted here means what
// it would mean in a page; the text comes back in the standard's serialized form, which every
// HTTP client of the platforms reads.
Result<Url> parse_url(std::string_view text);

}
