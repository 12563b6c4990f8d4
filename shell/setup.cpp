/*
 * Joins the menus, their handler and the main window to the app, all from one configuration; an
 * early return undoes nothing already added.
 */
#include "shell/setup.h"
#include "app/app_context.h"
#include "shell/dispatcher.h"
#include "shell/menu_bar.h"
#include "shell/tray.h"
#include "update/task/update_task.h"

namespace velka::shell {

Result<> run_setup(platform::App& app)
{
    auto const& configuration = app.program_context<app::AppContext>().configuration;

    TRY(app.set_menu(build_menu_bar(configuration)));
    app.on_menu_event(dispatch_menu_event);
    TRY(app.add_tray(build_tray_icon(app.context().default_icon)));
    TRY(app.create_window(app::main_window_attributes(configuration, app.context().default_icon)));

    // A store install skips the task, and the step still succeeds.
    if (!update::is_store_install())
        update::start_update_task(app);
    return {};
}

}
