/*
 * Describes the tray icon as a value and handles clicks on it. The two text items act through
 * their ids in the application-wide menu handler, not through the tray handler.
 */
#include "shell/tray.h"
#include "shell/activation.h"
#include "shell/menu_item_ids.h"

namespace velka::shell {

using platform::StandardItem;
using platform::StandardKind;
using platform::TextItem;

platform::TrayIcon build_tray_icon(std::string_view product_name, std::optional<platform::Image> image)
{
    std::string const product(product_name);
    platform::Menu menu { {
        TextItem { tray_open_id, "Abrir " + product, true, {} },
        TextItem { tray_new_conversation_id, "Nueva conversación", true, {} },
        StandardItem { StandardKind::Separator, {} },
        StandardItem { StandardKind::Quit, "Salir de " + product },
    } };
    // The menu is kept off the left button because handle_tray_event uses that button to bring the
    // window forward.
    return platform::TrayIcon {
        .id = tray_icon_id,
        .tooltip = product,
        .icon = std::move(image),
        .menu = std::move(menu),
        .menu_on_left_click = false,
        .on_event = handle_tray_event,
    };
}

void handle_tray_event(platform::App& app, platform::TrayEvent const& event)
{
    // Requiring Up means that the press alone does nothing.
    if (event.kind == platform::TrayEventKind::Click && event.button == platform::MouseButton::Left
        && event.state == platform::ButtonState::Up)
        activate_main_window(app);
}

}
