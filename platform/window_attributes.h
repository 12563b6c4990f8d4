#pragma once

#include "platform/geometry.h"
#include "platform/image.h"

#include <optional>
#include <string>

namespace velka::platform {

// Everything a window is created with. Sizes are logical pixels, scaled by the display.
struct WindowAttributes {
    std::string label;
    // An address inside the app scheme ("index.html") or an absolute address.
    std::string url;
    // Shown in place of the start address when the web view's content process keeps ending
    // abnormally; an address like url. Empty: the start address is shown again every time.
    std::string stopped_url;
    std::string title;
    LogicalSize inner_size { 800, 600 };
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    bool centered { false };
    bool resizable { true };
    bool decorations { true };
    bool visible { true };
    bool focused { true };
    bool maximized { false };
    bool fullscreen { false };
    std::optional<Image> icon;
};

}
