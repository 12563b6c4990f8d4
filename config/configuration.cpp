/*
 * Turns the build settings into the one Configuration value and derives from it what the platform
 * asks for: the package information and the main window's attributes. build_configuration does all
 * the parsing that can fail, so the other functions take a finished Configuration and return plain
 * values.
 */
#include "config/configuration.h"
#include "config/build_settings.h"
#include "lib/origin/origin.h"

namespace velka::config {

// The origin is checked at configuration time (an https origin with a host), so it always has one.
static std::string host_of(std::string const& origin)
{
    // An origin that does not parse gives the host of a default Origin instead of an error.
    return origin_of(origin).value_or(Origin {}).host;
}

std::string content_security_policy(std::string_view service_origin)
{
    // connect-src names only the service, so it replaces the default-src 'self' fallback for
    // connections. Resource kinds not listed here still fall back to 'self'.
    return "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src "
        + std::string(service_origin);
}

Result<Configuration> build_configuration()
{
    std::string const origin = build::service_origin;
    auto version = TRY(semver::Version::parse(build::version));
    std::string const update_pubkey = build::update_pubkey;
    std::optional<minisign::PublicKey> update_key;
    // An empty setting leaves update_key without a value, which is valid; a setting that is
    // present but cannot be decoded makes the whole build_configuration call fail.
    if (!update_pubkey.empty())
        update_key = TRY(minisign::PublicKey::decode(update_pubkey));
    // Designated initializers must follow the order in which the struct declares its members, so a
    // new field goes at the matching place in both.
    return Configuration {
        .product_name = build::product_name,
        .version = std::move(version),
        .app_id = build::app_id,
        .maker = build::maker,
        .copyright = build::copyright,
        .service = { .origin = origin, .host = host_of(origin), .support_email = build::support_email },
        .app_scheme = build::app_scheme,
        .content_security_policy = content_security_policy(origin),
        .capabilities = { build::capabilities.begin(), build::capabilities.end() },
        .update_key = update_key,
        .packaged_installer_kind = build::package_kind,
        .trusted_certificate_file = build::trust_cert,
    };
}

platform::PackageInfo package_info(Configuration const& configuration)
{
    return platform::PackageInfo {
        .name = configuration.product_name,
        .version = configuration.version.to_string(),
        .authors = configuration.maker,
        .description = "VELKA para Mac y Windows",
        .package_name = "velka-desktop",
    };
}

platform::WindowAttributes main_window_attributes(Configuration const& configuration, std::optional<platform::Image> icon)
{
    return platform::WindowAttributes {
        .label = main_window_label,
        .url = "index.html",
        .stopped_url = "detenido.html",
        .title = configuration.product_name,
        .inner_size = { 1180, 820 },
        .min_inner_size = platform::LogicalSize { 420, 560 },
        .centered = true,
        .icon = std::move(icon),
    };
}

}
