#pragma once

#include "platform/image.h"

#include <windows.h>

namespace velka::platform::windows_backend {

// An icon of the RGBA image (its own size, its own alpha); null when the system refuses it. The
// caller destroys it.
HICON icon_from_image(Image const&);

}
