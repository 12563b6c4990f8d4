#pragma once

#include "lib/result/result.h"
#include "platform/image.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velka::platform {

// An icon as the system hands it over: a colour bitmap of 32-bit BGRA pixels (absent for a
// monochrome icon) and a mask bitmap with one value per pixel, 0 where the icon is opaque.
struct IconBitmaps {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    std::optional<std::vector<std::uint8_t>> colour_bgra;
    std::vector<std::uint8_t> mask;
};

// The icon size to ask the system for: a reported metric below 1 counts as 32.
std::int32_t icon_metric_or_default(std::int32_t metric);

// Turns icon bitmaps into an RGBA image. Icons whose colour bitmap carries no alpha at all take
// their transparency from the mask.
Result<Image> image_from_icon_bitmaps(IconBitmaps const&);

}
