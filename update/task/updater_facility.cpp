#include "update/task/updater_facility.h"
#include "platform/process_info.h"

namespace velka::update {

platform::Facility updater_facility()
{
    return platform::Facility { .name = updater_facility_name };
}

UpdaterSettings updater_settings(config::Configuration const& configuration)
{
    return UpdaterSettings { .pubkey = configuration.update_pubkey };
}

ProgramFacts program_facts(platform::App const& app, config::Configuration const& configuration)
{
    return ProgramFacts {
        .running_version = configuration.version,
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
