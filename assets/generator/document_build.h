#pragma once

#include "lib/result/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace velka::assets::generator {

struct BuiltDocument {
    // The re-serialized document, with nonce placeholders where the page needs nonces.
    std::string text;
    // One policy source per inline script with content, in document order.
    std::vector<std::string> inline_script_hashes;
};

// Parses one HTML document, marks its style elements and its scripts loaded from http(s)
// addresses for a nonce, hashes its inline scripts and writes it back.
Result<BuiltDocument> build_document(std::string_view source);

}
