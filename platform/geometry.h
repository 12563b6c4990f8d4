/*
 * Plain value types for positions, sizes and displays, zero by default and compared field by
 * field. Physical values are whole pixels, logical ones fractional. Positions are signed because a
 * display may lie left of or above the virtual screen's origin.
 */
#pragma once

#include <cstdint>

namespace velka::platform {

struct PhysicalPosition {
    std::int32_t x { 0 };
    std::int32_t y { 0 };
    bool operator==(PhysicalPosition const&) const = default;
};

struct PhysicalSize {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    bool operator==(PhysicalSize const&) const = default;
};

struct LogicalSize {
    double width { 0 };
    double height { 0 };
    bool operator==(LogicalSize const&) const = default;
};

struct PhysicalRect {
    PhysicalPosition position;
    PhysicalSize size;
    bool operator==(PhysicalRect const&) const = default;
};

// One display as the system reports it, in physical pixels of the virtual screen.
struct Monitor {
    PhysicalRect area;
    PhysicalRect work_area;
    double scale_factor { 1.0 };
    bool primary { false };
};

}
