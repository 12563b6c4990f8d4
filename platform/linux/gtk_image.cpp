/*
 * Converts between the program's tightly packed RGBA images and GdkPixbuf, whose rows may be
 * padded. Both directions copy the pixels row by row, so the result shares no memory with its
 * source.
 */
#include "platform/linux/gtk_image.h"

#include <cstring>

namespace velka::platform::linux_backend {

GdkPixbuf* pixbuf_from_image(Image const& image)
{
    // The byte count must match the dimensions, or the row copies would read past the buffer: a 2
    // by 3 image needs 2 * 3 * 4 = 24 bytes.
    if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t(image.width) * image.height * 4)
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width), static_cast<int>(image.height));
    if (!pixbuf)
        return nullptr;
    // The stride is the distance between row starts in the pixbuf and can exceed width * 4, so one
    // copy of the whole block could shift the rows.
    int const stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (std::uint32_t row = 0; row < image.height; ++row)
        std::memcpy(pixels + std::size_t(row) * stride, image.rgba.data() + std::size_t(row) * image.width * 4, image.width * 4);
    return pixbuf;
}

std::optional<Image> image_from_png(std::span<std::uint8_t const> bytes)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader)
        return std::nullopt;
    bool const loaded = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr)
        && gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<Image> image;
    // Only four channels of 8 bits match the layout of Image; a PNG decoded to three channels,
    // without alpha, gives nothing.
    if (pixbuf && gdk_pixbuf_get_n_channels(pixbuf) == 4 && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
        Image decoded { static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf)),
            static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf)), {} };
        int const stride = gdk_pixbuf_get_rowstride(pixbuf);
        guchar const* pixels = gdk_pixbuf_get_pixels(pixbuf);
        decoded.rgba.resize(std::size_t(decoded.width) * decoded.height * 4);
        for (std::uint32_t row = 0; row < decoded.height; ++row)
            std::memcpy(decoded.rgba.data() + std::size_t(row) * decoded.width * 4, pixels + std::size_t(row) * stride, decoded.width * 4);
        image = std::move(decoded);
    }
    // A loader has to be closed before its last reference is dropped, also after a failed write.
    if (!loaded)
        gdk_pixbuf_loader_close(loader, nullptr);
    // The pixbuf belongs to the loader and may go with it, so its pixels were copied out before
    // this.
    g_object_unref(loader);
    return image;
}

}
