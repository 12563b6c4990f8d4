#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velka::assets {

// What one document adds to the policy: nonces are the numbers written into the document,
// hashes are complete policy sources ("'sha256-…'").
struct PolicyAdditions {
    std::vector<std::string> script_nonces;
    std::vector<std::string> script_hashes;
    std::vector<std::string> style_nonces;
    std::vector<std::string> style_hashes;
};

// Adds a document's nonces and hashes to "script-src" and "style-src", each after "'self'",
// which is ensured in a directive that receives anything. A directive named twice keeps its last
// occurrence; the result joins the directives with "; ".
std::string extend_content_security_policy(std::string_view policy, PolicyAdditions const& additions);

}
