#pragma once

#include "platform/image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <optional>
#include <span>

namespace velka::platform::linux_backend {

// A new pixbuf holding a copy of the image, or null for an empty image.
GdkPixbuf* pixbuf_from_image(Image const&);

// Decodes a PNG file's bytes; nothing when they do not decode.
std::optional<Image> image_from_png(std::span<std::uint8_t const>);

}
