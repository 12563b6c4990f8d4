/*
 * Supplies the updater's facility, settings and program facts from the configuration. The facility
 * and updater_settings both build their settings through settings_with_key, so the key checked at
 * initialization takes the same route as the one used for the update check.
 */
#include "update/task/updater_facility.h"
#include "lib/minisign/public_key.h"
#include "platform/process_info.h"

#include <nlohmann/json.hpp>

namespace velka::update {

static Result<UpdaterSettings> settings_with_key(std::string const& pubkey)
{
    return UpdaterSettings::from_json(nlohmann::json { { "pubkey", pubkey } });
}

platform::Facility updater_facility(std::string pubkey)
{
    return platform::Facility {
        .name = updater_facility_name,
        .initialize = [pubkey](platform::App&) -> Result<> {
            auto settings = TRY(settings_with_key(pubkey));
            // The decoded key is dropped; decoding serves only to make initialization fail on a
            // malformed key.
            TRY(minisign::PublicKey::decode(settings.pubkey));
            return {};
        },
    };
}

// Does not decode the key: success here means only that from_json accepted the settings.
Result<UpdaterSettings> updater_settings(config::Configuration const& configuration)
{
    return settings_with_key(configuration.update_pubkey);
}

ProgramFacts program_facts(platform::App const& app, config::Configuration const& configuration)
{
    return ProgramFacts {
        .running_version = semver::Version::parse(configuration.version).value(),
        .os_name = app.os_name(),
        .arch = app.architecture(),
        .package_kind = install::installer_kind_from_name(configuration.packaged_installer_kind),
        .product_name = configuration.product_name,
        .arguments = platform::command_line_arguments(),
        .executable_path = platform::executable_path(),
        .trust_certificate = configuration.trusted_certificate_file,
    };
}

}
