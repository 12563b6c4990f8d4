#include "main/program_main.h"
#include "access/access_rules.h"
#include "config/build_settings.h"
#include "main/application_context.h"
#include "main/invocation_key.h"
#include "facilities/badge_facility.h"
#include "facilities/notification_facility.h"
#include "facilities/opener_facility.h"
#include "facilities/process_facility.h"
#include "platform/big_stack_thread.h"
#include "platform/builder.h"
#include "platform/default_backend.h"
#include "platform/start_failure.h"
#include "shell/activation.h"
#include "main/setup.h"
#include "update/task/update_task.h"
#include "instance/single_instance.h"
#include "window_state/window_state_facility.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace velka::program {

static constexpr std::size_t context_thread_stack_bytes = 8 * 1024 * 1024;

static int fail_start(std::string const& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    return platform::start_failure_status;
}

// Test builds only: VELKA_TEST_FAIL_SETUP makes the set-up step fail with its text, so that the
// end-to-end tests can see how a failed set-up ends the program.
static Result<> set_up(platform::App& app)
{
#ifdef VELKA_TEST_HOOKS
    if (char const* text = std::getenv("VELKA_TEST_FAIL_SETUP"); text && *text)
        return failure(text);
#endif
    return run_setup(app);
}

// Test builds only: with VELKA_TEST_HANDOFF_RECORD naming a file, every hand-off of a later
// launch is appended there as the working directory and the arguments, each followed by a NUL
// byte, and a line break, so that the end-to-end tests can see what reached this instance.
static void activate_for_later_launch(platform::App& app, std::vector<std::string> const& arguments,
    std::string const& working_directory)
{
#ifdef VELKA_TEST_HOOKS
    if (char const* path = std::getenv("VELKA_TEST_HANDOFF_RECORD"); path && *path) {
        std::string record = working_directory + '\0';
        for (auto const& argument : arguments)
            record += argument + '\0';
        std::ofstream(path, std::ios::binary | std::ios::app) << record << '\n';
    }
#endif
    shell::activate_for_later_launch(app, arguments, working_directory);
}

// The program's facilities, in the order that decides their initialization, their run events and
// their page scripts, each with its part of the configuration and of the generated access rules.
static Result<> register_facilities(platform::Builder& builder, config::Configuration const& configuration)
{
    builder.add_facility(instance::single_instance_facility(activate_for_later_launch));
    builder.add_facility(window_state::window_state_facility(window_state::WindowStateSettings {}));
    builder.add_facility(facilities::opener_facility(TRY(facilities::opener_default_scope(access::builtin_access_rules().catalogue))));
    builder.add_facility(facilities::notification_facility(facilities::NotificationScriptFlag::PermissionGrantedAtOnce));
    builder.add_facility(facilities::process_facility());
    if (configuration.update_key)
        builder.add_facility(update::updater_facility());
    builder.add_facility(facilities::badge_facility());
#ifdef VELKA_TEST_HOOKS
    // Test builds only: VELKA_TEST_PAGE_SCRIPT is injected into every page like a facility's
    // script, so that the end-to-end tests can look at the pages from inside.
    if (char const* script = std::getenv("VELKA_TEST_PAGE_SCRIPT"); script && *script)
        builder.add_facility(platform::Facility { .name = "test-hooks", .page_script = script });
#endif
    return {};
}

static std::string context_failure_line(Error const& error)
{
    return "the generated application context failed during creation: " + error.message;
}

// The context is built on a thread of its own with a large stack, and waited for. The error is
// the start-up line to write.
static Result<platform::Context> build_context(platform::Backend const& backend, config::Configuration configuration)
{
    std::optional<Result<platform::Context>> context;
    auto started = platform::run_on_thread_with_stack(context_thread_stack_bytes,
        [&] { context = build_application_context(backend, std::move(configuration)); });
    if (!started)
        return failure("unable to create thread with 8MiB stack: " + started.error().message);
    if (!*context)
        return failure(context_failure_line(context->error()));
    return std::move(**context);
}

int run()
{
    // The configuration is read once, here, and each facility gets its part when registered.
    auto configuration = config::build_configuration();
    if (!configuration)
        return fail_start(context_failure_line(configuration.error()));
    platform::Builder builder(make_invocation_key());
    if (auto registered = register_facilities(builder, *configuration); !registered)
        return fail_start(platform::start_failure_prefix + registered.error().message);
    builder.set_setup(set_up);

    // The platform's backend comes first: the context's icon is read through it, and without a
    // display there is nothing to build.
    auto backend = platform::create_default_backend(build::app_id, build::product_name);
    if (!backend)
        return fail_start(platform::start_failure_prefix + backend.error().message);
    auto context = build_context(**backend, std::move(*configuration));
    if (!context)
        return fail_start(context.error().message);

    auto app = std::move(builder).build(std::move(*context), std::move(*backend));
    if (!app)
        return fail_start(platform::start_failure_prefix + app.error().message);

    // The one way out: a later instance that handed over, a failed set-up and the normal end of
    // the run all return here with their status.
    return app->run([](platform::App& app, platform::RunEvent const& event) {
        if (event.kind == platform::RunEventKind::Exit)
            update::run_exit_hook(app, event);
    });
}

}
