/*
 * Turns the id of a chosen menu item into its effect. The ids lead to a script run in the main
 * window's page, an address given to the system's default handler, or the window brought forward.
 * The configured host, origin and support address are read at each event and passed to the small
 * text builders.
 */
#include "shell/dispatcher.h"
#include "config/app_context.h"
#include "shell/activation.h"
#include "shell/menu_item_ids.h"

namespace velka::shell {

std::string new_conversation_script(std::string_view service_host)
{
    // location.hostname carries no port, so the host given here must have none for the comparison
    // to hold.
    return "if (location.hostname === '" + std::string(service_host) + "') { location.hash = '#/chat/nueva'; }";
}

std::string help_address(std::string_view service_origin) { return std::string(service_origin) + "/ayuda/"; }

std::string support_link(std::string_view support_email) { return "mailto:" + std::string(support_email); }

void dispatch_menu_event(platform::App& app, std::string const& id)
{
    auto const& service = app.program_context<config::AppContext>().configuration.service;
    // May be null: the script branches then do nothing, while help and support still work.
    platform::Window* window = app.get_window(config::main_window_label);

    if (id == new_conversation_id) {
        if (window)
            window->evaluate_script(new_conversation_script(service.host));
    } else if (id == reload_id) {
        if (window)
            window->evaluate_script(reload_script);
    } else if (id == help_id) {
        (void)app.open_with_default_handler(help_address(service.origin));
    } else if (id == support_id) {
        (void)app.open_with_default_handler(support_link(service.support_email));
    } else if (id == tray_open_id) {
        activate_main_window(app);
    } else if (id == tray_new_conversation_id) {
        activate_main_window(app);
        // The window found before the activation: the activation itself looks it up afresh.
        if (window)
            window->evaluate_script(new_conversation_script(service.host));
    }
}

}
