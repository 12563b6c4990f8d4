#pragma once

#include <string>
#include <string_view>

namespace velka::update {

struct TemplateValues {
    std::string current_version;
    std::string target;
    std::string arch;
    std::string bundle_type;
};

// Replaces the template variables of an endpoint address everywhere they occur: first their
// percent-encoded forms, which an address carries once it has been parsed, then the plain ones.
std::string apply_endpoint_template(std::string_view endpoint, TemplateValues const& values);

}
