/*
 * Attribute lookup and update scan the vector in order and compare names exactly, case included,
 * so markup order is kept and the first match wins. Text gathering recurses depth first.
 */
#include "assets/generator/html_tree.h"

namespace velka::assets::generator {

HtmlAttribute const* HtmlNode::attribute(std::string_view attribute_name) const
{
    for (auto const& attribute : attributes) {
        if (attribute.name == attribute_name)
            return &attribute;
    }
    // A found pointer points into the vector, so appending an attribute can invalidate it.
    return nullptr;
}

void HtmlNode::set_attribute(std::string_view attribute_name, std::string value)
{
    for (auto& attribute : attributes) {
        if (attribute.name == attribute_name) {
            attribute.value = std::move(value);
            return;
        }
    }
    attributes.push_back({ std::string(attribute_name), std::move(value) });
}

std::string HtmlNode::text_content() const
{
    if (kind == Kind::Text)
        return text;
    // A comment yields an empty string.
    std::string content;
    if (kind == Kind::Element) {
        for (auto const& child : children)
            content += child.text_content();
    }
    return content;
}

}
