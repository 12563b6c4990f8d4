/*
 * Makes compressed table entries from literals; as_text copies bytes without decompressing, so it
 * suits bodies the table has already unpacked.
 */
#pragma once

#include "assets/asset_table.h"
#include "assets/generator/brotli_compress.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velka::assets::testing {

inline AssetEntry compressed_entry(std::string key, std::string_view content)
{
    return { std::move(key), generator::brotli_compress(content).value() };
}

inline std::string as_text(std::vector<std::uint8_t> const& bytes)
{
    return { bytes.begin(), bytes.end() };
}

}
