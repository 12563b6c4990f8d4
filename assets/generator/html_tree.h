#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::assets::generator {

// A parsed HTML document in a form that the build step can change and write back. Text is held
// decoded (character references resolved); the serializer escapes it again.

enum class HtmlNamespace {
    Html,
    Svg,
    MathMl,
};

struct HtmlAttribute {
    // The qualified name as it is written in markup, prefix included ("xlink:href").
    std::string name;
    std::string value;
};

struct HtmlNode {
    enum class Kind {
        Element,
        Text,
        Comment,
    };

    Kind kind { Kind::Element };
    // Element: the tag name in its written case ("div", "foreignObject").
    std::string name;
    HtmlNamespace name_space { HtmlNamespace::Html };
    std::vector<HtmlAttribute> attributes;
    std::vector<HtmlNode> children;
    // Text and Comment: the character data.
    std::string text;

    HtmlAttribute const* attribute(std::string_view attribute_name) const;
    void set_attribute(std::string_view attribute_name, std::string value);
    std::string text_content() const;
};

struct HtmlDoctype {
    std::string name;
    std::string public_identifier;
    std::string system_identifier;
};

struct HtmlDocument {
    std::optional<HtmlDoctype> doctype;
    std::vector<HtmlNode> children;
};

}
