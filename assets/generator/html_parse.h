#pragma once

#include "assets/generator/html_tree.h"
#include "lib/result/result.h"

#include <string_view>

namespace velka::assets::generator {

// Parses a UTF-8 HTML document with the HTML5 parsing algorithm (gumbo). Line ends come out as
// LF, as the algorithm's input preprocessing makes them.
Result<HtmlDocument> parse_html(std::string_view source);

}
