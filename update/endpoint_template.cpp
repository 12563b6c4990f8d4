/*
 * Fills in the template variables with one pass over the text per pattern. The passes run one
 * after another, so a value put in by an earlier pass is searched again by the later ones.
 */
#include "update/endpoint_template.h"

namespace velka::update {

namespace {

void replace_all(std::string& text, std::string_view pattern, std::string_view replacement)
{
    // The search resumes behind the inserted value, so a value that contains its own pattern does
    // not loop forever. The pattern must not be empty.
    for (auto at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + replacement.size()))
        text.replace(at, pattern.size(), replacement);
}

}

std::string apply_endpoint_template(std::string_view endpoint, TemplateValues const& values)
{
    std::string text(endpoint);
    replace_all(text, "%7B%7Bcurrent_version%7D%7D", values.current_version);
    replace_all(text, "%7B%7Btarget%7D%7D", values.target);
    replace_all(text, "%7B%7Barch%7D%7D", values.arch);
    replace_all(text, "%7B%7Bbundle_type%7D%7D", values.bundle_type);
    replace_all(text, "{{current_version}}", values.current_version);
    replace_all(text, "{{target}}", values.target);
    replace_all(text, "{{arch}}", values.arch);
    replace_all(text, "{{bundle_type}}", values.bundle_type);
    return text;
}

}
