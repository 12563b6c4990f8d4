/*
 * Turns a folder of files into the sorted list of assets the program serves, along with the hashes
 * of its scripts. A first pass reads the files under their keys, and a second rewrites scripts and
 * HTML documents in place; other files keep their bytes. Sorting comes between the two, so the
 * hash lists follow key order too. The first failure ends the build.
 */
#include "assets/generator/asset_build.h"

#include "assets/generator/document_build.h"
#include "assets/generator/script_hash.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace velka::assets::generator {

namespace {

bool is_script(std::filesystem::path const& path)
{
    auto extension = path.extension().generic_string();
    return extension == ".js" || extension == ".mjs";
}

bool is_document(std::filesystem::path const& path)
{
    return path.extension().generic_string() == ".html";
}

Result<std::string> read_file(std::filesystem::path const& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return failure("cannot open " + path.generic_string());
    std::ostringstream content;
    content << stream.rdbuf();
    // An empty file leaves a failure flag on content, not on stream, and comes back as an empty
    // string.
    if (stream.bad())
        return failure("cannot read " + path.generic_string());
    return content.str();
}

// The search resumes after the inserted text, so a replacement that contains the placeholder is
// not replaced again. With an empty from the loop would never end.
void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (auto position = text.find(from); position != std::string::npos; position = text.find(from, position + to.size()))
        text.replace(position, from.size(), to);
}

Result<std::vector<std::filesystem::path>> list_files(std::filesystem::path const& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return failure("the assets folder " + folder.generic_string() + " is not a directory");

    std::vector<std::filesystem::path> files;
    // Links to directories are not entered, as the walk uses the default options.
    std::filesystem::recursive_directory_iterator walk(folder, error);
    for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
        if (walk->is_regular_file(error))
            files.push_back(walk->path());
    }
    if (error)
        return failure("cannot list " + folder.generic_string() + ": " + error.message());
    return files;
}

}

Result<BuiltAssets> build_assets(std::filesystem::path const& folder, AssetBuildSettings const& settings)
{
    BuiltAssets built;
    for (auto const& path : TRY(list_files(folder))) {
        BuiltAsset asset;
        // For folder "web", the file "web/js/app.js" gets the key "/js/app.js".
        asset.key = "/" + path.lexically_relative(folder).generic_string();
        asset.content = TRY(read_file(path));
        built.assets.push_back(std::move(asset));
    }
    // Directory iteration has no defined order; sorting makes the result independent of it.
    std::sort(built.assets.begin(), built.assets.end(), [](auto const& a, auto const& b) { return a.key < b.key; });

    for (auto& asset : built.assets) {
        std::filesystem::path key_path(asset.key);
        if (is_script(key_path)) {
            // The hash must cover the text as served, so the placeholder is replaced first.
            replace_all(asset.content, service_origin_placeholder, settings.service_origin);
            built.script_hashes.push_back(script_hash_source(asset.content));
        } else if (is_document(key_path)) {
            auto document = build_document(asset.content);
            if (!document)
                return failure(asset.key + ": " + document.error().message);
            asset.content = std::move(document->text);
            built.inline_script_hashes.emplace_back(asset.key, std::move(document->inline_script_hashes));
        }
    }
    return built;
}

}
