#pragma once

#include "lib/result/result.h"
#include "lib/urlpattern/url_pattern_init.h"

#include <string_view>

namespace velka::urlpattern {

// Splits a pattern written as one string ("https://*.example.com/:path*?q#h") into its
// components, each still in pattern syntax.
Result<UrlPatternInit> parse_constructor_string(std::string_view input);

}
