#pragma once

#include "lib/result/result.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velka::assets::generator {

// One file of the assets folder in the form the program serves it, before compression.
struct BuiltAsset {
    std::string key;
    std::string content;
};

struct BuiltAssets {
    // Sorted by key.
    std::vector<BuiltAsset> assets;
    // One policy source per script file, in key order.
    std::vector<std::string> script_hashes;
    // Every HTML document's inline-script sources under its key, an empty list included.
    std::vector<std::pair<std::string, std::vector<std::string>>> inline_script_hashes;
};

struct AssetBuildSettings {
    std::string service_origin;
};

// The placeholder in script files that becomes the build's service origin.
inline constexpr std::string_view service_origin_placeholder = "@SERVICE_ORIGIN@";

Result<BuiltAssets> build_assets(std::filesystem::path const& folder, AssetBuildSettings const& settings);

}
