#pragma once

#include "assets/generator/html_tree.h"

#include <string>

namespace velka::assets::generator {

// Writes a document back as HTML text that parses to the same tree: the doctype, elements with
// their attributes, void elements without an end tag, escaped text (raw inside script, style
// and the other raw-text elements) and comments. Line ends are LF.
std::string serialize_html(HtmlDocument const& document);

}
