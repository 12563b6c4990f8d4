#pragma once

#include "assets/asset_table.h"
#include "platform/scheme.h"

#include <string>
#include <string_view>

namespace velka::assets {

struct AppSchemeSettings {
    // The origin the scheme serves, without a trailing "/" ("velka://localhost").
    std::string app_origin;
    // The configured policy, before a document's nonces and hashes are added.
    std::string content_security_policy;
    // An origin that the documents ask the engine to connect to while they load (a "Link" header
    // with rel=preconnect): the boot page's probe then finds the connection to the service open,
    // its handshake done during the document's own parsing. Empty for none.
    std::string preconnect_origin {};
};

// Answers one request of the app scheme from the table alone: status 200 with the asset (or,
// through the fallbacks, the boot document), or 500 with "asset not found: " + path when not even
// the document is there. No address can make it read anything outside the table.
platform::SchemeResponse serve_app_request(AssetTable const& table, AppSchemeSettings const& settings, platform::SchemeRequest const& request);

}
