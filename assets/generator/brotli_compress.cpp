/*
 * Compresses one block of bytes in a single call, with the window fitted to its size.
 */
#include "assets/generator/brotli_compress.h"

#include <brotli/encode.h>

namespace velka::assets::generator {

namespace {

// The smallest window that holds the whole content: the decoder sizes its ring buffer by it.
int window_bits_for(std::size_t size)
{
    int bits = BROTLI_MIN_WINDOW_BITS;
    // A window of n bits reaches back 2^n - 16 bytes: 2000 bytes need 11 bits, as 1024 - 16 is too
    // small and 2048 - 16 = 2032 is enough.
    while (bits < BROTLI_MAX_WINDOW_BITS && (std::size_t(1) << bits) - 16 < size)
        ++bits;
    return bits;
}

}

Result<std::vector<std::uint8_t>> brotli_compress(std::string_view content)
{
    std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(content.size()));
    // Capacity going in, length written coming out.
    std::size_t compressed_size = compressed.size();
    if (compressed.empty()
        || !BrotliEncoderCompress(BROTLI_MAX_QUALITY, window_bits_for(content.size()), BROTLI_MODE_GENERIC, content.size(),
            reinterpret_cast<std::uint8_t const*>(content.data()), &compressed_size, compressed.data()))
        return failure("Brotli compression failed");
    compressed.resize(compressed_size);
    return compressed;
}

}
