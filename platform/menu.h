#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velka::platform {

enum class Modifier : unsigned {
    Control = 1 << 0,
    Shift = 1 << 1,
    Alt = 1 << 2,
    Super = 1 << 3,
};

// A keyboard shortcut: a set of modifiers and one key, named as the shell's accelerator text
// names it ("N", "F4", "Plus", ...).
struct Accelerator {
    unsigned modifiers { 0 };
    std::string key;
    bool operator==(Accelerator const&) const = default;
};

// An access key is the letter of an entry's label that chooses the entry from the keyboard (with
// Alt on the menu bar, alone in an open menu); the label itself stays as users read it, and the
// backend marks the letter (platform/menu_access_key.h). 0: none.

// An item that reports its id to the application's menu event handler when chosen.
struct TextItem {
    std::string id;
    std::string label;
    bool enabled { true };
    std::optional<Accelerator> accelerator;
    char access_key { 0 };
};

enum class StandardKind {
    Separator,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Fullscreen,
    Minimize,
    Maximize,
    Quit,
};

// An item whose work the shell does itself; it carries no id of the program.
struct StandardItem {
    StandardKind kind;
    std::string label;
    char access_key { 0 };
};

struct Submenu;
using MenuEntry = std::variant<TextItem, StandardItem, Submenu>;

struct Submenu {
    std::string label;
    bool enabled { true };
    std::vector<MenuEntry> entries;
    char access_key { 0 };
};

// A menu bar (its entries are submenus) or a context menu (any entries).
struct Menu {
    std::vector<MenuEntry> entries;
};

}
