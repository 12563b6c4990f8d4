#pragma once

#include "platform/geometry.h"

namespace velka::platform {

// The frame that the system adds around a window's inner area: the side borders together, and
// the title bar with the top and bottom borders together.
struct FrameExtents {
    std::int32_t width { 0 };
    std::int32_t height { 0 };
};

// Converts a logical inner size to physical pixels, clamped to the minimum inner size first.
PhysicalSize physical_inner_size(LogicalSize inner, LogicalSize minimum, double scale_factor);

// The outer position that centres a window of the given inner size in the work area: half of
// what is left on each axis once the frame and the window are taken away.
PhysicalPosition centered_position(PhysicalRect work_area, FrameExtents, PhysicalSize inner);

}
