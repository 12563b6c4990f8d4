#pragma once

#include "platform/menu.h"

#include <windows.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velka::platform::windows_backend {

// What an item of a native menu does when chosen: report the program's id, or the shell's own
// work for a standard kind.
using MenuAction = std::variant<std::string, StandardKind>;

// Command numbers: the application menu's items from the first range, each tray menu's from a
// range of its own after it.
inline constexpr UINT app_menu_commands_start = 1000;
inline constexpr UINT tray_commands_start = 20000;

// A key with its modifiers (platform::Modifier bits) that runs a command.
struct MenuShortcut {
    unsigned modifiers { 0 };
    UINT virtual_key { 0 };
    UINT command { 0 };
};

// A menu with a command number for each of its items, in the order of a depth-first walk, so
// that every native copy of it (one per window) carries the same numbers.
struct NativeMenuModel {
    Menu menu;
    UINT first_command { 0 };
    std::vector<MenuAction> actions;
    // The shortcuts that the accelerator table carries. The edit items' shortcuts are shown but
    // not carried: the keystroke already reaches the focused content, and the item's own work is
    // to send that keystroke, which the table would catch again.
    std::vector<MenuShortcut> shortcuts;

    MenuAction const* action(UINT command) const;
    UINT end_command() const { return first_command + static_cast<UINT>(actions.size()); }
};

NativeMenuModel make_native_menu_model(Menu const&, UINT first_command);

enum class NativeMenuKind {
    Bar,
    Popup,
};

// A new native menu of the model; the caller owns it (a menu bar given to a window is destroyed
// with the window).
HMENU build_native_menu(NativeMenuModel const&, NativeMenuKind);

// An item's text: the label with its access key marked by "&" (a "&" of the label stands for
// itself), a tab and the shortcut, which the menu shows right-aligned.
std::wstring menu_item_text(std::string const& label, char access_key, std::optional<Accelerator> const&);

// The accelerator table of the shortcuts; null when there are none.
HACCEL make_accelerator_table(std::vector<MenuShortcut> const&);

// The virtual key of a canonical key name (platform/accelerator.h), for the US layout's
// punctuation keys; none for a name without a key.
std::optional<UINT> virtual_key_of(std::string const& key);

// The modifiers (platform::Modifier bits) held now, as the keyboard state says.
unsigned held_modifiers();

// Types Control with the key, as a keyboard would: Control down, key down, key up, Control up.
void send_control_keystroke(UINT virtual_key);

}
