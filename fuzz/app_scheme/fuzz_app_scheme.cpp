// Arbitrary request addresses against the real asset table. With the boot document in the table
// every request must be answered 200, with the app origin allowed, and never crash.

#include "assets/app_scheme.h"
#include "assets/content_security_policy.h"
#include "config/configuration.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static velka::assets::AssetTable const table = velka::assets::builtin_asset_table();
    static velka::assets::AppSchemeSettings const settings { "velka://localhost", velka::config::content_security_policy("https://velka.example") };

    // The first byte chooses whether the address is put on the app origin, so that most inputs
    // reach the path handling instead of stopping at the origin test.
    std::string uri;
    if (size > 0 && data[0] % 2 == 0)
        uri = settings.app_origin + "/";
    if (size > 0)
        uri.append(reinterpret_cast<char const*>(data) + 1, size - 1);

    auto response = velka::assets::serve_app_request(table, settings, { "GET", uri });
    auto const* allowed = response.header("Access-Control-Allow-Origin");
    if (response.status != 200 || !allowed || *allowed != settings.app_origin || !response.header("Content-Type"))
        std::abort();
    return 0;
}
