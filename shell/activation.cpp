#include "shell/activation.h"
#include "config/configuration.h"

namespace velka::shell {

void activate_main_window(platform::App& app)
{
    platform::Window* window = app.get_window(config::main_window_label);
    if (!window)
        return;
    // Focus is asked for last, when the window is already restored and visible. No failure
    // stops the steps after it, and none is reported.
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
}

void activate_for_later_launch(platform::App& app, std::vector<std::string> const&, std::string const&)
{
    activate_main_window(app);
}

}
