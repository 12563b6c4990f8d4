#pragma once

#include "lib/minisign/public_key.h"
#include "lib/result/result.h"
#include "lib/semver/semver.h"
#include "platform/context.h"
#include "platform/window_attributes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::config {

// The service that the program is the desktop shell of.
struct ServiceSettings {
    // https, a host, no path: "https://velka.example".
    std::string origin;
    // The host part of the origin, without scheme or port.
    std::string host;
    std::string support_email;
};

// All of the program's configuration; fixed at build time, read-only at run time.
struct Configuration {
    std::string product_name;
    semver::Version version;
    std::string app_id;
    std::string maker;
    std::string copyright;
    ServiceSettings service;
    std::string app_scheme;
    // Sent with every HTML document of the app scheme, extended with the assets' hashes.
    std::string content_security_policy;
    std::vector<std::string> capabilities;
    // The minisign public key that signs updates, decoded from the build setting (Base64 of a
    // public key file); none in builds without updates.
    std::optional<minisign::PublicKey> update_key;
    std::string packaged_installer_kind;
    // A certificate that the web view and the updater trust for the service host (test builds).
    std::string trusted_certificate_file;
};

// The policy sent with the built-in HTML documents: their own scripts, styles and images, data
// images, inline styles, and connections to the service alone.
std::string content_security_policy(std::string_view service_origin);

// The build settings, with the version and the update key read once here: a build whose
// version or key cannot be read does not start.
Result<Configuration> build_configuration();

platform::PackageInfo package_info(Configuration const&);

// The main window, the program's only window, as the set-up step creates it.
platform::WindowAttributes main_window_attributes(Configuration const&, std::optional<platform::Image> icon);

inline constexpr char const main_window_label[] = "principal";

}
