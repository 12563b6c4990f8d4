/*
 * Writes a document tree as HTML text, appending to one string throughout. serialize_node chooses
 * by kind, and serialize_element calls it again for the children, passing the element as parent,
 * because the parent decides whether text is escaped. Text, comments and attribute values go
 * through append_text, which is where line ends and escapes are handled; names and doctype
 * identifiers are written as they are.
 */
#include "assets/generator/html_serialize.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velka::assets::generator {

namespace {

// These get no end tag, and any children would be left out.
constexpr std::array<std::string_view, 18> void_elements {
    "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input",
    "keygen", "link", "meta", "param", "source", "track", "wbr",
};

// Children of these elements are parsed as raw text, so their text is written unescaped.
constexpr std::array<std::string_view, 7> raw_text_elements {
    "style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext",
};

// The parser drops one newline right after the start tag of these elements.
constexpr std::array<std::string_view, 3> leading_newline_elements { "pre", "textarea", "listing" };

// The namespace counts as well as the name: a "style" element inside SVG is not raw text to the
// parser, so its text must be escaped.
template<std::size_t size>
bool is_one_of(HtmlNode const& element, std::array<std::string_view, size> const& names)
{
    return element.name_space == HtmlNamespace::Html
        && std::find(names.begin(), names.end(), element.name) != names.end();
}

enum class Escape {
    // For raw text and comments, where a parser would not decode the escapes.
    None,
    Text,
    Attribute,
};

// Appends text with the escaping its place needs. Every CR LF and lone CR becomes LF, so that a
// tree built from any source is written with LF line ends.
void append_text(std::string& out, std::string_view text, Escape escape)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Comes before the escape test, so raw text is normalised too: "a\r\nb\rc" gives
        // "a\nb\nc".
        if (c == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (escape == Escape::None) {
            out += c;
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"' && escape == Escape::Attribute) {
            // An attribute value is written between double quotes, so a quote inside would end it;
            // in text it has no such meaning.
            out += "&quot;";
        } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            // The two bytes C2 A0 are the UTF-8 form of the no-break space, so both are consumed.
            out += "&nbsp;";
            ++i;
        } else {
            out += c;
        }
    }
}

void serialize_node(std::string& out, HtmlNode const& node, HtmlNode const* parent);

void serialize_element(std::string& out, HtmlNode const& element)
{
    out += '<';
    out += element.name;
    for (auto const& attribute : element.attributes) {
        out += ' ';
        out += attribute.name;
        out += "=\"";
        append_text(out, attribute.value, Escape::Attribute);
        out += '"';
    }
    out += '>';
    if (is_one_of(element, void_elements))
        return;

    // A "pre" whose text starts with a newline gets a second one: "\nx" is written as "\n\nx", of
    // which the parser drops the first.
    if (is_one_of(element, leading_newline_elements) && !element.children.empty()
        && element.children.front().kind == HtmlNode::Kind::Text && element.children.front().text.starts_with('\n'))
        out += '\n';
    for (auto const& child : element.children)
        serialize_node(out, child, &element);
    out += "</";
    out += element.name;
    out += '>';
}

void serialize_node(std::string& out, HtmlNode const& node, HtmlNode const* parent)
{
    switch (node.kind) {
    case HtmlNode::Kind::Element:
        serialize_element(out, node);
        break;
    case HtmlNode::Kind::Text:
        // At the top of the document there is no parent, so text is escaped.
        append_text(out, node.text, parent && is_one_of(*parent, raw_text_elements) ? Escape::None : Escape::Text);
        break;
    case HtmlNode::Kind::Comment:
        out += "<!--";
        append_text(out, node.text, Escape::None);
        out += "-->";
        break;
    }
}

void serialize_doctype(std::string& out, HtmlDoctype const& doctype)
{
    out += "<!DOCTYPE ";
    out += doctype.name;
    // The identifiers decide the rendering mode of legacy documents, so they are kept.
    if (!doctype.public_identifier.empty()) {
        out += " PUBLIC \"" + doctype.public_identifier + '"';
        if (!doctype.system_identifier.empty())
            out += " \"" + doctype.system_identifier + '"';
    } else if (!doctype.system_identifier.empty()) {
        out += " SYSTEM \"" + doctype.system_identifier + '"';
    }
    // The newline adds nothing to the tree, as the parser ignores whitespace between the doctype
    // and the root element.
    out += ">\n";
}

}

std::string serialize_html(HtmlDocument const& document)
{
    std::string out;
    if (document.doctype)
        serialize_doctype(out, *document.doctype);
    for (auto const& node : document.children)
        serialize_node(out, node, nullptr);
    return out;
}

}
