/*
 * Copies an RGBA image into a 32-bit bitmap with an alpha channel and has the system build an icon
 * from it. The bitmaps are only scaffolding: both are deleted before the return, since the icon
 * keeps copies of its own.
 */
#include "platform/windows/native_icon.h"

#include <cstring>

namespace velka::platform::windows_backend {

HICON icon_from_image(Image const& image)
{
    // The copy loop relies on this exact size: 16 by 16 pixels must come with 1024 bytes.
    if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t(image.width) * image.height * 4)
        return nullptr;
    BITMAPV5HEADER header {};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(image.width);
    // A negative height makes the rows run from the top down.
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
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        // The masks put blue in the lowest byte, so red and blue swap: 255, 0, 0, 255 is stored as
        // 0, 0, 255, 255.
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

}
