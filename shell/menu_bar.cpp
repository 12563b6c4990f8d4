/*
 * Builds the menu bar as a plain value: the text items first, then the five submenus that take
 * them in, then the menu that holds the submenus. The program's own items carry an id, by which a
 * click is matched to its action, while standard items carry only a kind. No state is kept here,
 * so the result depends on the configuration alone.
 */
#include "shell/menu_bar.h"
#include "platform/accelerator.h"
#include "shell/menu_item_ids.h"

#include <optional>

namespace velka::shell {

using platform::MenuEntry;
using platform::StandardItem;
using platform::StandardKind;
using platform::Submenu;
using platform::TextItem;

// An accelerator text that does not parse leaves the item without a shortcut, silently.
static std::optional<platform::Accelerator> shortcut(std::string_view text)
{
    auto accelerator = platform::parse_accelerator(text);
    if (!accelerator)
        return {};
    return std::move(accelerator).value();
}

static MenuEntry separator() { return StandardItem { StandardKind::Separator, {} }; }

std::string support_label(std::string_view support_email) { return "Escribir a " + std::string(support_email); }

// Access keys as Spanish menus have them: the first letter where it is free within its menu, else
// the one users know ("Ve_ntana", "Ay_uda", "Cor_tar").
platform::Menu build_menu_bar(config::Configuration const& configuration)
{
    // The last field is the access key, which has to be unique only within its own submenu: 'C'
    // serves "Cerrar ventana", "Copiar" and the help centre item, each in a different one.
    TextItem new_conversation { new_conversation_id, "Nueva conversación", true, shortcut("CmdOrCtrl+N"), 'N' };
    TextItem reload { reload_id, "Recargar", true, shortcut("CmdOrCtrl+R"), 'R' };
    TextItem help { help_id, "Centro de ayuda de " + configuration.product_name, true, {}, 'C' };
    TextItem support { support_id, support_label(configuration.service.support_email), true, {}, 'E' };

    Submenu file { "Archivo", true, { new_conversation, separator(), StandardItem { StandardKind::CloseWindow, "Cerrar ventana", 'C' } }, 'A' };
    Submenu edit { "Edición", true,
        {
            StandardItem { StandardKind::Undo, "Deshacer", 'D' },
            StandardItem { StandardKind::Redo, "Rehacer", 'R' },
            separator(),
            StandardItem { StandardKind::Cut, "Cortar", 't' },
            StandardItem { StandardKind::Copy, "Copiar", 'C' },
            StandardItem { StandardKind::Paste, "Pegar", 'P' },
            StandardItem { StandardKind::SelectAll, "Seleccionar todo", 'S' },
        },
        'E' };
    Submenu view { "Ver", true, { reload, StandardItem { StandardKind::Fullscreen, "Pantalla completa", 'P' } }, 'V' };
    // The top-level names share one set of access keys too: "Ver" holds 'V' and "Archivo" holds
    // 'A', so "Ventana" takes 'n' and "Ayuda" takes 'u'.
    Submenu window { "Ventana", true,
        { StandardItem { StandardKind::Minimize, "Minimizar", 'M' }, StandardItem { StandardKind::Maximize, "Ampliar", 'A' } }, 'n' };
    Submenu help_menu { "Ayuda", true, { help, support }, 'u' };

    return platform::Menu { { file, edit, view, window, help_menu } };
}

}
