#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velka::assets {

// The type named by a known signature at the start of body: common image, archive, document,
// font, audio and video formats, HTML and XML text, and text that starts with a byte-order mark
// ("text/plain").
std::optional<std::string_view> sniffed_content_type(std::span<std::uint8_t const> body);

// The type for the text after the last "." of path, compared case-sensitively; "text/html" for
// an unknown suffix or a path without ".".
std::string_view suffix_content_type(std::string_view path);

// The type of an app-scheme response: the body's signature, unless the path ends with ".svg" or
// the signature only says "text/plain"; otherwise the path's suffix.
std::string_view content_type(std::span<std::uint8_t const> body, std::string_view path);

}
