#pragma once

#include "platform/image.h"

#include <windows.h>

#include <optional>

namespace velka::platform::windows_backend {

// An icon of the RGBA image (its own size, its own alpha); null when the system refuses it. The
// caller destroys it.
HICON icon_from_image(Image const&);

// The icon's pixels as an RGBA image, its mask applied; none when the icon cannot be read. The
// icon stays the caller's.
std::optional<Image> image_of_icon(HICON);

}
