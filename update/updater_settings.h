#pragma once

#include "lib/minisign/public_key.h"
#include "lib/result/result.h"
#include "update/install/install_request.h"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace velka::update {

struct WindowsSettings {
    install::InstallMode install_mode { install::InstallMode::Passive };
    // Given to the installer as they are, with no quoting added.
    std::vector<std::string> installer_args;
};

// The update facility's settings. Every member but the public key has a default; the "dangerous"
// ones exist for test servers and are off in the program.
struct UpdaterSettings {
    minisign::PublicKey pubkey;
    std::vector<std::string> endpoints;
    WindowsSettings windows;
    bool dangerous_insecure_transport_protocol { false };
    bool dangerous_accept_invalid_certs { false };
    bool dangerous_accept_invalid_hostnames { false };
    bool allow_downgrades { false };
    bool require_signed_version { false };

    // Reads the facility's configuration object. Keys not known here are ignored; a missing
    // `pubkey` or one that is not a public key file's Base64, a value of the wrong type or an endpoint that breaks the https rule is rejected.
    static Result<UpdaterSettings> from_json(nlohmann::json const& object);
    static Result<UpdaterSettings> from_json_text(std::string_view text);
};

// The https rule: unless insecure transport is allowed, an endpoint must be an https address.
Result<std::string> check_endpoint(std::string_view endpoint, UpdaterSettings const& settings);

// An absolute address as the HTTP client will request it.
struct Url {
    std::string text;
    std::string scheme;
    // Empty for an address without one.
    std::string host;
};

// Parses by the URL standard, as the web view does, so that an address accepted here means what
// it would mean in a page; the text comes back in the standard's serialized form, which every
// HTTP client of the platforms reads.
Result<Url> parse_url(std::string_view text);

}
