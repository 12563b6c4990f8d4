#pragma once

#include <string>
#include <string_view>

namespace velka::assets::generator {

// Replaces every CR LF pair and every lone CR by one LF.
std::string normalize_line_ends(std::string_view text);

// The policy source that allows a script: "'sha256-" + base64 of the SHA-256 digest of the
// script's LF-normalized text + "'". Browsers hash the text they parsed, and their parser turns
// every line end into LF, so the digest of the stored bytes would not match a CR LF file.
std::string script_hash_source(std::string_view script);

}
