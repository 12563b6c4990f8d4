/*
 * Answers a request for the app origin from the built-in assets. The address is cut to its path,
 * decoded, and tried against the table through a list of fallbacks. An HTML asset is then
 * rewritten with fresh nonces, and those same nonces go into the policy header, so body and header
 * have to come from one pass. Other assets go out with their bytes unchanged.
 */
#include "assets/app_scheme.h"

#include "assets/asset_path.h"
#include "assets/content_security_policy.h"
#include "assets/content_type.h"
#include "assets/nonce_placeholders.h"
#include "lib/utf8/utf8.h"

#include <cstdint>
#include <sodium.h>

namespace velka::assets {

namespace {

// The path of the request: the address without query and fragment, after the app origin; the
// empty path for an address on any other origin.
std::string_view request_path(std::string_view uri, std::string_view origin)
{
    uri = uri.substr(0, uri.find_first_of("?#"));
    if (!uri.starts_with(origin))
        return {};
    auto path = uri.substr(origin.size());
    if (!path.empty() && path.front() != '/')
        return {};
    return path;
}

std::string lookup_path(std::string_view raw_path)
{
    // The slash goes before decoding, so an escaped "%2F" at the end is kept. "/docs/" becomes
    // "docs", while "/" and the empty path become "index.html".
    if (raw_path.ends_with('/'))
        raw_path.remove_suffix(1);
    auto path = percent_decode(raw_path);
    if (path.empty())
        return "index.html";
    if (path.front() == '/')
        path.erase(0, 1);
    return path;
}

struct FoundAsset {
    std::string key;
    std::vector<std::uint8_t> bytes;
};

std::optional<FoundAsset> find_asset(AssetTable const& table, std::string const& path)
{
    // For "docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and "/index.html".
    // An entry that does not decompress counts as absent, so the search moves on.
    for (auto const& candidate : { path, path + ".html", path + "/index.html", std::string("index.html") }) {
        auto key = asset_key(candidate);
        if (auto bytes = table.get(key))
            return FoundAsset { std::move(key), std::move(*bytes) };
    }
    return std::nullopt;
}

std::string fresh_nonce()
{
    std::uint64_t number = 0;
    randombytes_buf(&number, sizeof number);
    return std::to_string(number);
}

// Gives every occurrence of the placeholder its own nonce and returns the nonces in order.
std::vector<std::string> replace_placeholders(std::string& text, std::string_view placeholder)
{
    std::vector<std::string> nonces;
    for (auto position = text.find(placeholder); position != std::string::npos; position = text.find(placeholder, position)) {
        auto nonce = fresh_nonce();
        text.replace(position, placeholder.size(), nonce);
        position += nonce.size();
        nonces.push_back(std::move(nonce));
    }
    return nonces;
}

}

platform::SchemeResponse serve_app_request(AssetTable const& table, AppSchemeSettings const& settings, platform::SchemeRequest const& request)
{
    platform::SchemeResponse response;
    response.status = 200;
    response.headers.emplace_back("Access-Control-Allow-Origin", settings.app_origin);

    auto path = lookup_path(request_path(request.uri, settings.app_origin));
    auto asset = find_asset(table, path);
    if (!asset) {
        response.status = 500;
        response.headers.emplace_back("Content-Type", "text/plain");
        auto message = "asset not found: " + path;
        response.body.assign(message.begin(), message.end());
        return response;
    }

    std::optional<std::string> policy;
    // The test is on the key that was found, not the path asked for, so the boot document gets its
    // policy and its own script hashes when it stands in for another address.
    if (asset->key.ends_with(".html")) {
        auto text = utf8::to_valid_utf8({ reinterpret_cast<char const*>(asset->bytes.data()), asset->bytes.size() });
        PolicyAdditions additions;
        additions.script_nonces = replace_placeholders(text, script_nonce_placeholder);
        additions.script_hashes = table.hashes_for(asset->key);
        additions.style_nonces = replace_placeholders(text, style_nonce_placeholder);
        policy = extend_content_security_policy(settings.content_security_policy, additions);
        response.body.assign(text.begin(), text.end());
    } else {
        response.body = std::move(asset->bytes);
    }

    // The type is read from response.body because asset->bytes may have been moved from by now.
    response.headers.emplace_back("Content-Type", std::string(content_type(response.body, path)));
    if (policy) {
        response.headers.emplace_back("Content-Security-Policy", std::move(*policy));
        if (!settings.preconnect_origin.empty())
            response.headers.emplace_back("Link", "<" + settings.preconnect_origin + ">; rel=preconnect");
    }
    return response;
}

}
