/*
 * A window's events as one variant: moves and resizes carry their physical value, the other two
 * nothing.
 */
#pragma once

#include "platform/geometry.h"

#include <variant>

namespace velka::platform {

struct WindowMoved {
    PhysicalPosition position;
};

struct WindowResized {
    PhysicalSize size;
};

struct WindowCloseRequested { };

struct WindowDestroyed { };

using WindowEvent = std::variant<WindowMoved, WindowResized, WindowCloseRequested, WindowDestroyed>;

}
