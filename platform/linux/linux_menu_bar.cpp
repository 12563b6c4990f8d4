/*
 * Turns a menu model into GTK widgets for one window and carries a chosen item to its effect. A
 * builder walks the entries recursively, and the items register their shortcuts in one accelerator
 * group attached to the window. Pointer and shortcut both emit the item's activate signal, whose
 * handler reads an action record owned by the signal connection. A record with an id goes to the
 * backend's delegate; one without is a standard command, run on the web view, the window or the
 * backend.
 */
#include "platform/accelerator.h"
#include "lib/utf8/ascii_case.h"
#include "platform/linux/linux_backend.h"
#include "platform/linux/linux_menu_bar.h"
#include "platform/linux/linux_window.h"
#include "platform/menu_access_key.h"

#include <optional>
#include <string>

namespace velka::platform::linux_backend {

namespace {

// What one native menu item does when chosen. Owned by the item's signal handler.
struct ItemAction {
    // Both pointers are borrowed, so the backend and the window must outlive the menu item that
    // carries them.
    LinuxBackend* backend;
    LinuxWindow* window;
    std::optional<std::string> id;
    StandardKind kind { StandardKind::Separator };
};

// Tries a single character first, then a function key, then the table. GDK_KEY_VoidSymbol stands
// for a name that none of them knows, an empty one included.
guint keyval_of(std::string const& key)
{
    // The lower-case value is registered because Shift is a modifier of its own: N becomes the key
    // value of n, and Ctrl+Shift+N differs from Ctrl+N by its mask alone.
    if (key.size() == 1) {
        char const c = key[0];
        return gdk_unicode_to_keyval(static_cast<guint32>(utf8::ascii_lower(c)));
    }
    // F12 gives GDK_KEY_F1 + 12 - 1, as the function keys' values are consecutive. A lone F was
    // already taken as a letter above.
    if (key[0] == 'F' && key.size() <= 3 && key[1] >= '0' && key[1] <= '9')
        return GDK_KEY_F1 + static_cast<guint>(std::stoi(key.substr(1))) - 1;
    static constexpr std::pair<char const*, guint> named_keys[] = {
        { "Plus", GDK_KEY_plus },
        { "Space", GDK_KEY_space },
        { "Tab", GDK_KEY_Tab },
        { "Backspace", GDK_KEY_BackSpace },
        { "Delete", GDK_KEY_Delete },
        { "Insert", GDK_KEY_Insert },
        { "Enter", GDK_KEY_Return },
        { "Escape", GDK_KEY_Escape },
        { "Up", GDK_KEY_Up },
        { "Down", GDK_KEY_Down },
        { "Left", GDK_KEY_Left },
        { "Right", GDK_KEY_Right },
        { "Home", GDK_KEY_Home },
        { "End", GDK_KEY_End },
        { "PageUp", GDK_KEY_Page_Up },
        { "PageDown", GDK_KEY_Page_Down },
        { "PrintScreen", GDK_KEY_Print },
        { "Pause", GDK_KEY_Pause },
    };
    for (auto const& [name, keyval] : named_keys) {
        if (key == name)
            return keyval;
    }
    return GDK_KEY_VoidSymbol;
}

GdkModifierType modifiers_of(unsigned modifiers)
{
    unsigned mask = 0;
    if (modifiers & static_cast<unsigned>(Modifier::Control))
        mask |= GDK_CONTROL_MASK;
    if (modifiers & static_cast<unsigned>(Modifier::Shift))
        mask |= GDK_SHIFT_MASK;
    if (modifiers & static_cast<unsigned>(Modifier::Alt))
        mask |= GDK_MOD1_MASK;
    if (modifiers & static_cast<unsigned>(Modifier::Super))
        mask |= GDK_SUPER_MASK;
    return static_cast<GdkModifierType>(mask);
}

// The item's accel label shows the shortcut right-aligned ("Ctrl+N") once it is registered.
void add_shortcut(GtkWidget* item, GtkAccelGroup* accelerators, std::optional<Accelerator> const& accelerator)
{
    if (!accelerator)
        return;
    guint const keyval = keyval_of(accelerator->key);
    // An unknown key leaves the item without a shortcut; it can still be chosen from the menu.
    if (keyval == GDK_KEY_VoidSymbol)
        return;
    // The accelerator emits activate on the item, so a shortcut reaches the same handler as a
    // click.
    gtk_widget_add_accelerator(item, "activate", accelerators, keyval, modifiers_of(accelerator->modifiers), GTK_ACCEL_VISIBLE);
}

// Null marks a kind that is no editing command; run_standard() then looks for a window or
// application action.
char const* editing_command(StandardKind kind)
{
    switch (kind) {
    case StandardKind::Undo:
        return WEBKIT_EDITING_COMMAND_UNDO;
    case StandardKind::Redo:
        return WEBKIT_EDITING_COMMAND_REDO;
    case StandardKind::Cut:
        return WEBKIT_EDITING_COMMAND_CUT;
    case StandardKind::Copy:
        return WEBKIT_EDITING_COMMAND_COPY;
    case StandardKind::Paste:
        return WEBKIT_EDITING_COMMAND_PASTE;
    case StandardKind::SelectAll:
        return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default:
        return nullptr;
    }
}

void run_standard(ItemAction const& action)
{
    if (char const* command = editing_command(action.kind)) {
        webkit_web_view_execute_editing_command(action.window->web_view(), command);
        return;
    }
    switch (action.kind) {
    case StandardKind::Minimize:
        (void)action.window->minimize();
        break;
    case StandardKind::Maximize:
        (void)action.window->maximize();
        break;
    case StandardKind::CloseWindow:
        (void)action.window->request_close();
        break;
    case StandardKind::Quit:
        action.backend->quit(0);
        break;
    default:
        break;
    }
}

void on_item_activate(GtkMenuItem*, gpointer data)
{
    auto const& action = *static_cast<ItemAction const*>(data);
    if (!action.id) {
        run_standard(action);
        return;
    }
    if (auto* delegate = action.backend->delegate())
        delegate->on_menu_event(*action.id);
}

void connect_action(GtkWidget* item, ItemAction action)
{
    // GLib runs the deleter when the handler's closure is released, which destroying the item
    // brings about, so the record lives as long as its connection.
    g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activate), new ItemAction(std::move(action)),
        [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }, GConnectFlags(0));
}

class MenuBarBuilder {
public:
    MenuBarBuilder(LinuxBackend& backend, LinuxWindow& window, GtkAccelGroup* accelerators)
        : m_backend(backend)
        , m_window(window)
        , m_accelerators(accelerators)
    {
    }

    // Only the entry's access key is a mnemonic: an underscore of a label is a character.
    GtkWidget* build(MenuEntry const& entry)
    {
        if (auto const* text = std::get_if<TextItem>(&entry)) {
            GtkWidget* item = menu_item(text->label, text->access_key);
            gtk_widget_set_sensitive(item, text->enabled);
            add_shortcut(item, m_accelerators, text->accelerator);
            connect_action(item, ItemAction { &m_backend, &m_window, text->id });
            return item;
        }
        if (auto const* standard = std::get_if<StandardItem>(&entry)) {
            // A separator returns before a handler or a shortcut is attached.
            if (standard->kind == StandardKind::Separator)
                return gtk_separator_menu_item_new();
            GtkWidget* item = menu_item(standard->label, standard->access_key);
            // Full screen has no action in this shell: it is shown, greyed.
            gtk_widget_set_sensitive(item, standard->kind != StandardKind::Fullscreen);
            add_shortcut(item, m_accelerators, standard_accelerator(standard->kind));
            connect_action(item, ItemAction { &m_backend, &m_window, std::nullopt, standard->kind });
            return item;
        }
        // std::get throws if the entry holds another alternative, so a new kind of entry needs its
        // own branch before this line.
        auto const& submenu = std::get<Submenu>(entry);
        GtkWidget* item = menu_item(submenu.label, submenu.access_key);
        gtk_widget_set_sensitive(item, submenu.enabled);
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), m_accelerators);
        // Each child goes through this same method, so submenus nest as deep as the model does.
        // The menu takes over the floating reference of the item appended to it.
        for (auto const& child : submenu.entries)
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), build(child));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        return item;
    }

private:
    static GtkWidget* menu_item(std::string const& label, char access_key)
    {
        return gtk_menu_item_new_with_mnemonic(label_with_access_key(label, access_key, '_').c_str());
    }

    LinuxBackend& m_backend;
    LinuxWindow& m_window;
    GtkAccelGroup* m_accelerators;
};

}

// A widget has one parent: every window gets a menu bar of its own, built from the one model.
void add_menu_bar(LinuxBackend& backend, LinuxWindow& window, Menu const& menu)
{
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    // The window takes a reference of its own and answers the group's shortcuts even while the
    // menus are closed.
    gtk_window_add_accel_group(window.gtk_window(), accelerators);
    MenuBarBuilder builder(backend, window, accelerators);
    GtkWidget* bar = gtk_menu_bar_new();
    for (auto const& entry : menu.entries)
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), builder.build(entry));
    // Drops the reference from gtk_accel_group_new(); the window's own keeps the group alive.
    g_object_unref(accelerators);
    gtk_box_pack_start(window.layout(), bar, FALSE, FALSE, 0);
    // Packing puts the bar after the children already in the box, so it is moved to position 0,
    // above them.
    gtk_box_reorder_child(window.layout(), bar, 0);
    gtk_widget_show_all(bar);
    window.set_has_menu_bar();
}

}
