/*
 * Rewrites one HTML document for serving: the source is parsed into a tree, the tree is marked in
 * one walk that also gathers script hashes, and the result is serialized.
 */
#include "assets/generator/document_build.h"

#include "assets/nonce_placeholders.h"
#include "assets/generator/html_parse.h"
#include "assets/generator/html_serialize.h"
#include "assets/generator/script_hash.h"

namespace velka::assets::generator {

namespace {

void mark_elements(HtmlNode& node, std::vector<std::string>& inline_script_hashes)
{
    if (node.kind != HtmlNode::Kind::Element)
        return;

    if (node.name == "style") {
        node.set_attribute("nonce", std::string(assets::style_nonce_placeholder));
    } else if (node.name == "script") {
        // Any src attribute makes the script external: its content is not hashed, and a relative
        // address such as "/app.js" gets no nonce either.
        if (auto const* source = node.attribute("src")) {
            if (source->value.starts_with("http"))
                node.set_attribute("nonce", std::string(assets::script_nonce_placeholder));
        } else if (auto content = node.text_content(); !content.empty()) {
            // A browser hashes the text it receives, so the serializer has to write this content
            // unchanged.
            inline_script_hashes.push_back(script_hash_source(content));
        }
    }
    for (auto& child : node.children)
        mark_elements(child, inline_script_hashes);
}

}

Result<BuiltDocument> build_document(std::string_view source)
{
    auto document = TRY(parse_html(source));
    BuiltDocument built;
    for (auto& node : document.children)
        mark_elements(node, built.inline_script_hashes);
    built.text = serialize_html(document);
    return built;
}

}
