/*
 * Packs literals into brotli-compressed asset entries for tests and copies bytes unchanged into
 * strings, so that results can be compared as text.
 */
#pragma once

#include "app/assets/asset_table.h"
#include "app/tools/asset_gen/brotli_compress.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velka::app::testing {

inline AssetEntry compressed_entry(std::string key, std::string_view content)
{
    return { std::move(key), asset_gen::brotli_compress(content).value() };
}

inline std::string as_text(std::vector<std::uint8_t> const& bytes)
{
    return { bytes.begin(), bytes.end() };
}

}
