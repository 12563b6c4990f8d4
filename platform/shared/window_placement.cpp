/*
 * Works out a new window's size and place in physical pixels, rounding sizes to the nearest pixel.
 */
#include "platform/shared/window_placement.h"

#include <algorithm>
#include <cmath>

namespace velka::platform {

PhysicalSize physical_inner_size(LogicalSize inner, LogicalSize minimum, double scale_factor)
{
    // The minimum is logical too, so it applies before scaling: 300 wanted, 400 minimum and a
    // scale of 1.5 give 600.
    double width = std::max(inner.width, minimum.width) * scale_factor;
    double height = std::max(inner.height, minimum.height) * scale_factor;
    return { static_cast<std::uint32_t>(std::lround(width)), static_cast<std::uint32_t>(std::lround(height)) };
}

PhysicalPosition centered_position(PhysicalRect work_area, FrameExtents frame, PhysicalSize inner)
{
    // Signed 64-bit values let the space left go below zero: an area 1000 wide, a frame of 16 and
    // an inner width of 1200 leave -216, so the window starts 108 to the left of the area.
    auto const area_width = static_cast<std::int64_t>(work_area.size.width);
    auto const area_height = static_cast<std::int64_t>(work_area.size.height);
    std::int64_t left = work_area.position.x + (area_width - frame.width - static_cast<std::int64_t>(inner.width)) / 2;
    std::int64_t top = work_area.position.y + (area_height - (static_cast<std::int64_t>(inner.height) + frame.height)) / 2;
    return { static_cast<std::int32_t>(left), static_cast<std::int32_t>(top) };
}

}
