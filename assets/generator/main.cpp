// velka_asset_gen ASSETS_FOLDER SERVICE_ORIGIN OUTPUT_CPP
//
// Turns the built-in assets folder into the C++ source of the program's asset table.

#include "assets/generator/asset_build.h"
#include "assets/generator/table_source.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sodium.h>

namespace {

velka::Result<> write_file(std::filesystem::path const& path, std::string const& content)
{
    // Written beside the target and renamed, so that an interrupted build leaves no half file.
    auto temporary = path;
    // Appends to the file name without a separator, so "table.cpp" becomes "table.cpp.tmp" in the
    // same folder and the rename stays within one file system.
    temporary += ".tmp";
    {
        // The inner block closes the stream before the rename. The flush brings out buffered write
        // errors while they can still be reported; a file that could not be opened fails there
        // too.
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << content;
        if (!stream.flush())
            return velka::failure("cannot write " + temporary.generic_string());
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error)
        return velka::failure("cannot rename " + temporary.generic_string() + ": " + error.message());
    return {};
}

velka::Result<> run(std::filesystem::path const& folder, std::string origin, std::filesystem::path const& output)
{
    auto assets = TRY(velka::assets::generator::build_assets(folder, { std::move(origin) }));
    // An empty folder counts as an error, so the output of an earlier run is not replaced by an
    // empty table.
    if (assets.assets.empty())
        return velka::failure("the assets folder " + folder.generic_string() + " holds no file");
    auto source = TRY(velka::assets::generator::table_source(assets));
    return write_file(output, source);
}

}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: velka_asset_gen ASSETS_FOLDER SERVICE_ORIGIN OUTPUT_CPP\n");
        return 2;
    }
    // Only a negative result is a failure: libsodium returns 1 when it was already initialized.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "velka_asset_gen: libsodium failed to initialize\n");
        return 1;
    }
    auto result = run(argv[1], argv[2], argv[3]);
    if (!result) {
        std::fprintf(stderr, "velka_asset_gen: %s\n", result.error().message.c_str());
        return 1;
    }
    return 0;
}
