/*
 * Compresses a whole text in one call at Brotli's highest quality, into a buffer sized for the
 * worst case.
 */
#include "app/tools/asset_gen/brotli_compress.h"

#include <brotli/encode.h>

namespace velka::asset_gen {

Result<std::vector<std::uint8_t>> brotli_compress(std::string_view content)
{
    std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(content.size()));
    std::size_t compressed_size = compressed.size();
    // The size bound is 0 when it would overflow, hence the check for an empty buffer.
    if (compressed.empty()
        || !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
            reinterpret_cast<std::uint8_t const*>(content.data()), &compressed_size, compressed.data()))
        return failure("Brotli compression failed");
    compressed.resize(compressed_size);
    return compressed;
}

}
