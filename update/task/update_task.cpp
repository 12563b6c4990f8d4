#include "update/task/update_task.h"
#include "platform/http_client.h"
#include "platform/process_info.h"
#include "update/check.h"
#include "update/download.h"
#include "update/install/install.h"
#include "update/install/install_request.h"
#include "update/install/store_install.h"

#include <mutex>

namespace velka::update {

// Whether the program runs from a store or sandbox that updates it by itself.
static bool is_store_install()
{
    auto path = platform::executable_path();
    return update::install::is_store_install(update::install::current_store_install_facts(
        path ? std::optional<std::string>(update::install::utf8_text(*path)) : std::nullopt));
}

bool updates_itself(config::Configuration const& configuration)
{
    return configuration.update_key && !is_store_install();
}

static std::string update_endpoint(config::Configuration const& configuration)
{
    // The origin must not end in a slash, or the address would contain two in a row.
    return configuration.service.origin + "/descargas/escritorio/latest.json";
}

// One check per start: no timer, no retry, nothing shown. Every failure ends the task.
static void run_update_task(UpdaterSettings const& settings, ProgramFacts const& facts, std::string const& endpoint,
    std::string const& service_host)
{
    auto updater = Updater::create(settings, facts, std::vector { endpoint });
    if (!updater)
        return;
    auto client = platform::create_http_client({ .certificate = facts.trust_certificate, .host = service_host });
    if (!client)
        return;
    auto record = updater->check(**client);
    if (!record || !*record)
        return;
    auto bytes = download_update(**record, **client, {}, {});
    if (!bytes)
        return;
    store_pending_update(PendingUpdate { std::move(**record), std::move(*bytes) });
}

void start_update_task(platform::App app, config::Configuration const& configuration)
{
    app.spawn([settings = updater_settings(configuration), facts = program_facts(app, configuration),
                  endpoint = update_endpoint(configuration), host = configuration.service.host] {
        run_update_task(settings, facts, endpoint, host);
    });
}

static update::install::InstallRequest install_request_of(UpdateRecord const& record)
{
    std::vector<std::string> program_arguments;
    if (record.arguments.size() > 1)
        program_arguments.assign(record.arguments.begin() + 1, record.arguments.end());
    return update::install::InstallRequest {
        .announced_version = record.version,
        .product_name = record.product_name,
        .install_mode = record.settings.windows.install_mode,
        .installer_args = record.settings.windows.installer_args,
        .program_args = std::move(program_arguments),
        .relaunch = record.relaunch,
    };
}

std::function<Result<>(install::InstallerCommand const&)> system_installer_starter(platform::App app)
{
    return [app](install::InstallerCommand const& command) mutable { return app.start_installer(command.file, command.parameters); };
}

void run_exit_hook(platform::App& app, platform::RunEvent const& exit)
{
    if (exit.cause == platform::ExitCause::SessionEnd)
        return;
    auto pending = take_pending_update();
    if (!pending)
        return;
    update::install::InstallEnvironment environment;
    environment.start_installer = system_installer_starter(app);
    environment.verify = [&](std::span<std::uint8_t const> bytes) { return verify_update(pending->record, bytes); };
    environment.run_pre_exit_cleanup = [&] { app.cleanup_before_exit(); };
    // The run ends normally with status 0 either way: after a started installer, or with a failed
    // hand-off, whose update is dropped so that the next start checks again.
    (void)update::install::install(install_request_of(pending->record), pending->bytes, environment);
}

platform::Facility updater_facility()
{
    return platform::Facility { .name = updater_facility_name };
}

UpdaterSettings updater_settings(config::Configuration const& configuration)
{
    return UpdaterSettings { .pubkey = configuration.update_key.value() };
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

namespace {

struct PendingUpdateSlot {
    std::mutex pending_update_lock;
    std::optional<PendingUpdate> pending;
    bool broken { false };
};

PendingUpdateSlot& pending_update_slot()
{
    static PendingUpdateSlot slot;
    return slot;
}

}

void store_pending_update(PendingUpdate update)
{
    auto& slot = pending_update_slot();
    std::scoped_lock guard(slot.pending_update_lock);
    if (slot.broken)
        return;
    try {
        slot.pending = std::move(update);
    } catch (...) {
        slot.broken = true;
        slot.pending.reset();
    }
}

std::optional<PendingUpdate> take_pending_update()
{
    auto& slot = pending_update_slot();
    std::scoped_lock guard(slot.pending_update_lock);
    if (slot.broken)
        return std::nullopt;
    std::optional<PendingUpdate> taken;
    taken.swap(slot.pending);
    return taken;
}

}
