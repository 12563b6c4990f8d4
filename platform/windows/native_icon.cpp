/*
 * Converts between RGBA images and Windows icons. One way writes the pixels into a 32-bit bitmap
 * and lets CreateIconIndirect build the icon; the other copies the icon's bitmaps out and leaves
 * their combination to image_from_icon_bitmaps. The bitmaps obtained on the way are deleted before
 * returning, so just the new icon outlives a call.
 */
#include "platform/windows/native_icon.h"
#include "platform/shared/icon_conversion.h"

#include <cstring>

namespace velka::platform::windows_backend {

HICON icon_from_image(Image const& image)
{
    // The loop below relies on this size: a 16 by 16 image must bring 1024 bytes. The cast comes
    // first so that the product is not computed in 32 bits.
    if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t(image.width) * image.height * 4)
        return nullptr;
    BITMAPV5HEADER header {};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(image.width);
    // Negative means top-down, the row order of the image; a positive height would turn the icon
    // upside down.
    header.bV5Height = -static_cast<LONG>(image.height);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colour)
        return nullptr;
    auto* pixels = static_cast<std::uint8_t*>(bits);
    // The masks above put blue in the lowest byte, so red and blue change places: 10 20 30 FF
    // becomes 30 20 10 FF. Rows of 32-bit pixels need no padding, so one run covers them all.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        pixels[i] = image.rgba[i + 2];
        pixels[i + 1] = image.rgba[i + 1];
        pixels[i + 2] = image.rgba[i];
        pixels[i + 3] = image.rgba[i + 3];
    }
    // The alpha channel decides; the mask only has to exist.
    HBITMAP mask = CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr);
    ICONINFO info { TRUE, 0, 0, mask, colour };
    HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
    if (mask)
        DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

// Reads a bitmap as top-down 32-bit pixels.
static std::optional<std::vector<std::uint8_t>> bitmap_pixels(HDC screen, HBITMAP bitmap, int width, int height)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    // The result is the number of rows copied, so a partial read fails too.
    if (GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) != height)
        return std::nullopt;
    return pixels;
}

std::optional<Image> image_of_icon(HICON icon)
{
    ICONINFO info {};
    if (!GetIconInfo(icon, &info))
        return std::nullopt;
    // The size comes from the mask because a monochrome icon has no colour bitmap.
    BITMAP mask_format {};
    GetObjectW(info.hbmMask, sizeof mask_format, &mask_format);
    int const width = mask_format.bmWidth;
    // A monochrome icon's mask holds the AND and XOR halves one above the other.
    int const height = info.hbmColor ? mask_format.bmHeight : mask_format.bmHeight / 2;
    IconBitmaps bitmaps { static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::nullopt, {} };
    HDC screen = GetDC(nullptr);
    bool readable = width > 0 && height > 0;
    if (readable && info.hbmColor) {
        bitmaps.colour_bgra = bitmap_pixels(screen, info.hbmColor, width, height);
        auto mask = bitmap_pixels(screen, info.hbmMask, width, height);
        readable = bitmaps.colour_bgra && mask;
        if (readable) {
            bitmaps.mask.resize(std::size_t(width) * std::size_t(height));
            // The 1-bit mask was expanded to black or white pixels of four bytes, with blue, green
            // and red equal: the first byte of each is enough.
            for (std::size_t i = 0; i < bitmaps.mask.size(); ++i)
                bitmaps.mask[i] = (*mask)[i * 4];
        }
    }
    ReleaseDC(nullptr, screen);
    // GetIconInfo made these copies for the caller; they go before the check of readable, so a
    // failed read leaks neither.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    if (!readable)
        return std::nullopt;
    auto image = image_from_icon_bitmaps(bitmaps);
    if (!image)
        return std::nullopt;
    return std::move(*image);
}

}
