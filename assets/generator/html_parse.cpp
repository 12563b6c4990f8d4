/*
 * Parses HTML with Gumbo and rebuilds the result as the generator's own tree of nodes. parse_html
 * runs the parser and starts at the root's children; convert and convert_children then call each
 * other down the tree, with names restored to the form they need when written out. Gumbo's tree is
 * freed when parse_html returns, on failure as well. Gumbo repairs malformed markup, so bad HTML
 * gives a tree, not an error.
 */
#include "assets/generator/html_parse.h"
#include "lib/utf8/ascii_case.h"

#include <gumbo.h>
#include <memory>

namespace velka::assets::generator {

namespace {

std::string element_name(GumboElement const& element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN && element.tag_namespace != GUMBO_NAMESPACE_SVG)
        return gumbo_normalized_tagname(element.tag);

    // Gumbo keeps no name for tags it has no enum for, nor the case-adjusted names of SVG; both
    // come from the tag as written.
    GumboStringPiece written = element.original_tag;
    // This trims the written tag to its bare name, so "<my-box id=a>" becomes "my-box". The piece
    // points into the source text, which has to stay alive during the conversion.
    gumbo_tag_from_original_text(&written);
    // An element that the parser added itself has no written tag, and its data is null.
    std::string name = written.data ? utf8::ascii_lowercase({ written.data, written.length }) : gumbo_normalized_tagname(element.tag);
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
        GumboStringPiece piece { name.data(), name.size() };
        // SVG names are case-sensitive: "lineargradient" comes back as "linearGradient". Null
        // means there is no adjusted spelling, and the lower-case name stands.
        if (char const* adjusted = gumbo_normalize_svg_tagname(&piece))
            return adjusted;
    }
    return name;
}

std::string attribute_name(GumboAttribute const& attribute)
{
    std::string local = attribute.name;
    // Gumbo splits the prefix off a namespaced attribute: xlink:href arrives as "href" in the
    // XLINK namespace, so the prefix is put back here. The bare xmlns attribute has no prefix to
    // restore.
    switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_NONE:
        return local;
    case GUMBO_ATTR_NAMESPACE_XLINK:
        return "xlink:" + local;
    case GUMBO_ATTR_NAMESPACE_XML:
        return "xml:" + local;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
        return local == "xmlns" ? local : "xmlns:" + local;
    }
    return local;
}

HtmlNamespace node_namespace(GumboNamespaceEnum name_space)
{
    switch (name_space) {
    case GUMBO_NAMESPACE_SVG:
        return HtmlNamespace::Svg;
    case GUMBO_NAMESPACE_MATHML:
        return HtmlNamespace::MathMl;
    case GUMBO_NAMESPACE_HTML:
        break;
    }
    return HtmlNamespace::Html;
}

void convert_children(GumboVector const& gumbo_children, std::vector<HtmlNode>& children);

HtmlNode convert(GumboNode const& node)
{
    HtmlNode converted;
    switch (node.type) {
    case GUMBO_NODE_ELEMENT:
    // Gumbo stores a template in the same union member as an element, so its contents come through
    // as ordinary children.
    case GUMBO_NODE_TEMPLATE: {
        auto const& element = node.v.element;
        converted.kind = HtmlNode::Kind::Element;
        converted.name = element_name(element);
        converted.name_space = node_namespace(element.tag_namespace);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            auto const& attribute = *static_cast<GumboAttribute const*>(element.attributes.data[i]);
            converted.attributes.push_back({ attribute_name(attribute), attribute.value });
        }
        // The recursion goes as deep as the document's nesting.
        convert_children(element.children, converted.children);
        break;
    }
    case GUMBO_NODE_COMMENT:
        converted.kind = HtmlNode::Kind::Comment;
        converted.text = node.v.text.text;
        break;
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
        converted.kind = HtmlNode::Kind::Text;
        converted.text = node.v.text.text;
        break;
    case GUMBO_NODE_DOCUMENT:
        // Only the root is a document node; as a child it would carry nothing to write.
        converted.kind = HtmlNode::Kind::Text;
        break;
    }
    return converted;
}

void convert_children(GumboVector const& gumbo_children, std::vector<HtmlNode>& children)
{
    for (unsigned i = 0; i < gumbo_children.length; ++i)
        children.push_back(convert(*static_cast<GumboNode const*>(gumbo_children.data[i])));
}

}

Result<HtmlDocument> parse_html(std::string_view source)
{
    // A byte-order mark is not part of the document's text.
    if (source.starts_with("\xEF\xBB\xBF"))
        source.remove_prefix(3);

    // The output has to be freed with the options it was parsed with, since they hold the
    // allocator functions.
    auto destroy = [](GumboOutput* output) { gumbo_destroy_output(&kGumboDefaultOptions, output); };
    std::unique_ptr<GumboOutput, decltype(destroy)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, source.data(), source.size()), destroy);
    if (!output || !output->document)
        return failure("the HTML parser produced no document");

    HtmlDocument document;
    auto const& gumbo_document = output->document->v.document;
    if (gumbo_document.has_doctype) {
        document.doctype = HtmlDoctype {
            gumbo_document.name,
            gumbo_document.public_identifier,
            gumbo_document.system_identifier,
        };
    }
    convert_children(gumbo_document.children, document.children);
    return document;
}

}
