#include "main/setup.h"
#include "config/app_context.h"
#include "shell/dispatcher.h"
#include "shell/menu_bar.h"
#include "shell/tray.h"
#include "update/task/update_task.h"

namespace velka::program {

Result<> run_setup_until_main_window(platform::App& app)
{
    // The cast inside throws unless the context holds exactly an AppContext, which
    // build_application_context stores there.
    auto const& configuration = app.program_context<config::AppContext>().configuration;
    TRY(app.set_menu(shell::build_menu_bar(configuration)));
    app.on_menu_event(shell::dispatch_menu_event);
    TRY(app.add_tray(shell::build_tray_icon(app.context().product_name, app.context().default_icon)));
    return {};
}

Result<> run_setup(platform::App& app)
{
    TRY(run_setup_until_main_window(app));
    auto const& configuration = app.program_context<config::AppContext>().configuration;
    TRY(app.create_window(config::main_window_attributes(configuration, app.context().default_icon)));

    // Updates are the last step, and the set-up step does not wait for them.
    if (update::updates_itself(configuration))
        update::start_update_task(app, configuration);
    return {};
}

}
