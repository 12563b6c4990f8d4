/*
 * Converts a system icon's BGRA bitmap to RGBA, checking the buffer sizes before indexing into
 * them.
 */
#include "platform/shared/icon_conversion.h"

#include <utility>

namespace velka::platform {

std::int32_t icon_metric_or_default(std::int32_t metric)
{
    return metric < 1 ? 32 : metric;
}

Result<Image> image_from_icon_bitmaps(IconBitmaps const& bitmaps)
{
    if (!bitmaps.colour_bgra)
        return failure("monochrome icons are not supported");
    std::size_t const pixel_count = std::size_t(bitmaps.width) * bitmaps.height;
    if (bitmaps.colour_bgra->size() != pixel_count * 4)
        return failure("the icon's colour bitmap has the wrong size");

    Image image { bitmaps.width, bitmaps.height, *bitmaps.colour_bgra };
    auto& pixels = image.rgba;
    bool has_alpha = false;
    // Alpha is the fourth byte of each pixel, hence the start at 3. One non-zero value keeps the
    // bitmap's own alpha and leaves the mask unread.
    for (std::size_t i = 3; i < pixels.size() && !has_alpha; i += 4)
        has_alpha = pixels[i] != 0;
    if (!has_alpha) {
        if (bitmaps.mask.size() != pixel_count)
            return failure("the icon's mask bitmap has the wrong size");
        for (std::size_t i = 0; i < pixel_count; ++i)
            pixels[i * 4 + 3] = bitmaps.mask[i] == 0 ? 255 : 0;
    }
    // Bytes 0 and 2 are blue and red; green and alpha already sit where RGBA has them.
    for (std::size_t i = 0; i < pixel_count; ++i)
        std::swap(pixels[i * 4], pixels[i * 4 + 2]);
    return image;
}

}
