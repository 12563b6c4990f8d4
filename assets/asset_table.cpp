/*
 * Keeps compressed assets in a map by key and decompresses one each time it is asked for. The
 * constructor moves its lists into the members and the other methods only read them, so a lookup
 * leaves nothing behind. Script hashes live in separate containers and need no decompression. A
 * damaged entry therefore shows up in get alone, where it looks the same as a missing key.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>
#include <memory>

namespace velka::assets {

namespace {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::vector<std::uint8_t> const& compressed)
{
    // The smart pointer frees the decoder on each of the returns below.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder)
        return std::nullopt;

    std::vector<std::uint8_t> decompressed;
    std::size_t available_in = compressed.size();
    std::uint8_t const* next_in = compressed.data();
    for (;;) {
        // With no room offered here, the decoder holds output in its own buffer, from which the
        // loop below takes it.
        std::size_t available_out = 0;
        auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
        // On the way in, 0 sets no limit on the chunk; on the way out the variable holds its
        // length.
        std::size_t size = 0;
        while (BrotliDecoderHasMoreOutput(decoder.get())) {
            auto const* output = BrotliDecoderTakeOutput(decoder.get(), &size);
            decompressed.insert(decompressed.end(), output, output + size);
        }
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Bytes after the end of the stream mean the entry is not what the build wrote.
            if (available_in != 0)
                return std::nullopt;
            return decompressed;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        // The whole entry was passed in at once, so a request for more input means it is cut short
        // or empty.
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

}

AssetTable::AssetTable(std::vector<AssetEntry> entries, std::vector<std::string> script_hashes, std::vector<DocumentHashes> documents)
    : m_script_hashes(std::move(script_hashes))
{
    // A repeated key keeps the last entry.
    for (auto& entry : entries)
        m_entries.insert_or_assign(std::move(entry.key), std::move(entry.compressed));
    for (auto& document : documents)
        m_inline_script_hashes.insert_or_assign(std::move(document.key), std::move(document.inline_script_hashes));
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const
{
    auto entry = m_entries.find(key);
    if (entry == m_entries.end())
        return std::nullopt;
    return brotli_decompress(entry->second);
}

std::vector<std::string> AssetTable::keys() const
{
    std::vector<std::string> keys;
    keys.reserve(m_entries.size());
    for (auto const& [key, compressed] : m_entries)
        keys.push_back(key);
    return keys;
}

std::vector<std::string> AssetTable::hashes_for(std::string_view key) const
{
    auto hashes = m_script_hashes;
    if (auto document = m_inline_script_hashes.find(key); document != m_inline_script_hashes.end())
        hashes.insert(hashes.end(), document->second.begin(), document->second.end());
    return hashes;
}

}
