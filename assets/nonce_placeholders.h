#pragma once

#include <string_view>

namespace velka::assets {

// The build step writes these into the nonce attributes of a document's style elements and of its
// scripts loaded from http(s) addresses; each request replaces every one with a fresh number.
inline constexpr std::string_view script_nonce_placeholder = "__VELKA_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__VELKA_STYLE_NONCE__";

}
