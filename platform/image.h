#pragma once

#include <cstdint>
#include <vector>

namespace velka::platform {

// Straight (not premultiplied) RGBA pixels, row by row, top row first.
struct Image {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    std::vector<std::uint8_t> rgba;
};

}
