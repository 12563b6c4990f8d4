/*
 * Turns a portable menu into native ones in two passes over the same entries. ModelWalk numbers
 * the items and records their actions and shortcuts in the model; NativeBuild later creates the
 * menu handles and counts again from the same first number. The second pass does not look the
 * numbers up, so both must count the same entries in the same order, or a chosen command runs
 * another item's action. The remaining functions make the accelerator table from the recorded
 * shortcuts, translate key names, and read or send keystrokes.
 */
#include "platform/windows/native_menu.h"
#include "platform/accelerator.h"
#include "platform/menu_access_key.h"
#include "platform/windows/wide_text.h"

#include <array>

namespace velka::platform::windows_backend {

namespace {

// A kind that is not listed gets its standard shortcut into the accelerator table, so a new kind
// whose work is to send its own keystroke belongs here.
bool is_edit_kind(StandardKind kind)
{
    switch (kind) {
    case StandardKind::Undo:
    case StandardKind::Redo:
    case StandardKind::Cut:
    case StandardKind::Copy:
    case StandardKind::Paste:
    case StandardKind::SelectAll:
        return true;
    default:
        return false;
    }
}

struct ModelWalk {
    NativeMenuModel& model;

    UINT add(std::string const& id)
    {
        model.actions.emplace_back(std::in_place_index<0>, id);
        // end_command() already counts the new action: with first_command 1000, the first item
        // raises it to 1001 and gets 1000.
        return model.end_command() - 1;
    }

    UINT add(StandardKind kind)
    {
        model.actions.emplace_back(std::in_place_index<1>, kind);
        return model.end_command() - 1;
    }

    void add_shortcut(std::optional<Accelerator> const& accelerator, UINT command)
    {
        if (!accelerator)
            return;
        // A key name without a virtual key is left out of the table, though the menu text still
        // shows the shortcut.
        if (auto key = virtual_key_of(accelerator->key))
            model.shortcuts.push_back(MenuShortcut { accelerator->modifiers, *key, command });
    }

    void walk(std::vector<MenuEntry> const& entries)
    {
        for (auto const& entry : entries) {
            if (auto const* item = std::get_if<TextItem>(&entry)) {
                add_shortcut(item->accelerator, add(item->id));
            } else if (auto const* standard = std::get_if<StandardItem>(&entry)) {
                // Separators take a number too, as they do in NativeBuild::fill.
                UINT const command = add(standard->kind);
                if (!is_edit_kind(standard->kind))
                    add_shortcut(standard_accelerator(standard->kind), command);
            } else if (auto const* submenu = std::get_if<Submenu>(&entry)) {
                // The submenu itself takes no number; its items go on with the running count.
                walk(submenu->entries);
            }
        }
    }
};

// The second pass. For an item, a submenu of one item and a separator, and a last item, starting
// at 1000, the numbers are 1000, then 1001 and 1002 inside the submenu, then 1003.
struct NativeBuild {
    NativeMenuModel const& model;
    UINT next_command;

    void fill(HMENU menu, std::vector<MenuEntry> const& entries)
    {
        for (auto const& entry : entries) {
            if (auto const* item = std::get_if<TextItem>(&entry)) {
                UINT const flags = MF_STRING | (item->enabled ? MF_ENABLED : MF_GRAYED);
                AppendMenuW(menu, flags, next_command++, menu_item_text(item->label, item->access_key, item->accelerator).c_str());
            } else if (auto const* standard = std::get_if<StandardItem>(&entry)) {
                // Taken before the separator check, so that the count moves on for separators as
                // well.
                UINT const command = next_command++;
                if (standard->kind == StandardKind::Separator) {
                    AppendMenuW(menu, MF_SEPARATOR, command, nullptr);
                    continue;
                }
                // Full screen has no action from the menu on this system: shown, greyed.
                UINT const flags = MF_STRING | (standard->kind == StandardKind::Fullscreen ? MF_GRAYED : MF_ENABLED);
                auto const text = menu_item_text(standard->label, standard->access_key, standard_accelerator(standard->kind));
                AppendMenuW(menu, flags, command, text.c_str());
            } else if (auto const* submenu = std::get_if<Submenu>(&entry)) {
                HMENU popup = CreatePopupMenu();
                fill(popup, submenu->entries);
                UINT const flags = MF_POPUP | MF_STRING | (submenu->enabled ? MF_ENABLED : MF_GRAYED);
                // With MF_POPUP the handle stands in the place of the command number. From here on
                // the popup belongs to its parent and is destroyed with it.
                AppendMenuW(menu, flags, reinterpret_cast<UINT_PTR>(popup), menu_item_text(submenu->label, submenu->access_key, {}).c_str());
            }
        }
    }
};

}

MenuAction const* NativeMenuModel::action(UINT command) const
{
    // In an empty model both ends are equal, so every command is refused. The pointer returned
    // below points into actions and lasts only while that vector is unchanged.
    if (command < first_command || command >= end_command())
        return nullptr;
    return &actions[command - first_command];
}

NativeMenuModel make_native_menu_model(Menu const& menu, UINT first_command)
{
    // first_command must be set before the walk, which derives each number from it.
    NativeMenuModel model { .menu = menu, .first_command = first_command };
    ModelWalk { model }.walk(menu.entries);
    return model;
}

HMENU build_native_menu(NativeMenuModel const& model, NativeMenuKind kind)
{
    HMENU menu = kind == NativeMenuKind::Bar ? CreateMenu() : CreatePopupMenu();
    if (menu)
        NativeBuild { model, model.first_command }.fill(menu, model.menu.entries);
    return menu;
}

std::wstring menu_item_text(std::string const& label, char access_key, std::optional<Accelerator> const& accelerator)
{
    std::wstring text = widen(label_with_access_key(label, access_key, '&'));
    if (accelerator)
        text += L"\t" + widen(accelerator_text(*accelerator));
    return text;
}

HACCEL make_accelerator_table(std::vector<MenuShortcut> const& shortcuts)
{
    std::vector<ACCEL> entries;
    for (auto const& shortcut : shortcuts) {
        // Marks the key as a virtual key; without it the table would take the value for a
        // character code and ignore Shift, Control and Alt.
        BYTE flags = FVIRTKEY;
        if (shortcut.modifiers & static_cast<unsigned>(Modifier::Control))
            flags |= FCONTROL;
        if (shortcut.modifiers & static_cast<unsigned>(Modifier::Shift))
            flags |= FSHIFT;
        if (shortcut.modifiers & static_cast<unsigned>(Modifier::Alt))
            flags |= FALT;
        // The table has no Windows-key modifier: such a shortcut stays out of it.
        if (shortcut.modifiers & static_cast<unsigned>(Modifier::Super))
            continue;
        // ACCEL holds the command in 16 bits: a number above 65535 would be cut and run something
        // else.
        entries.push_back(ACCEL { flags, static_cast<WORD>(shortcut.virtual_key), static_cast<WORD>(shortcut.command) });
    }
    // Also reached when each shortcut had the Windows key and was skipped.
    if (entries.empty())
        return nullptr;
    return CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
}

std::optional<UINT> virtual_key_of(std::string const& key)
{
    if (key.size() == 1) {
        char const c = key[0];
        // The virtual keys of letters and digits equal their ASCII codes, capitals only: "a"
        // yields none.
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return static_cast<UINT>(c);
        static constexpr std::array<std::pair<char, UINT>, 11> punctuation { {
            { '-', VK_OEM_MINUS }, { '=', VK_OEM_PLUS }, { '[', VK_OEM_4 }, { ']', VK_OEM_6 },
            { '\\', VK_OEM_5 }, { ';', VK_OEM_1 }, { '\'', VK_OEM_7 }, { ',', VK_OEM_COMMA },
            { '.', VK_OEM_PERIOD }, { '/', VK_OEM_2 }, { '`', VK_OEM_3 },
        } };
        for (auto const& [character, virtual_key] : punctuation) {
            if (c == character)
                return virtual_key;
        }
        return std::nullopt;
    }
    // One-character names have returned above, so a match has one or two digits and std::stoi
    // cannot throw. "F5" gives VK_F1 + 4; "F0" and "F25" give none. An empty name is harmless: its
    // key[0] is the terminating null.
    if (key.size() <= 3 && key[0] == 'F' && key.find_first_not_of("0123456789", 1) == std::string::npos) {
        int const number = std::stoi(key.substr(1));
        if (number >= 1 && number <= 24)
            return static_cast<UINT>(VK_F1 + number - 1);
        return std::nullopt;
    }
    // "Plus" shares its key with "=", which carries both characters on the US layout. Names must
    // match exactly, case included.
    static constexpr std::array<std::pair<char const*, UINT>, 18> named_keys { {
        { "Plus", VK_OEM_PLUS }, { "Space", VK_SPACE }, { "Tab", VK_TAB }, { "Backspace", VK_BACK },
        { "Delete", VK_DELETE }, { "Insert", VK_INSERT }, { "Enter", VK_RETURN }, { "Escape", VK_ESCAPE },
        { "Up", VK_UP }, { "Down", VK_DOWN }, { "Left", VK_LEFT }, { "Right", VK_RIGHT },
        { "Home", VK_HOME }, { "End", VK_END }, { "PageUp", VK_PRIOR }, { "PageDown", VK_NEXT },
        { "PrintScreen", VK_SNAPSHOT }, { "Pause", VK_PAUSE },
    } };
    for (auto const& [name, virtual_key] : named_keys) {
        if (key == name)
            return virtual_key;
    }
    return std::nullopt;
}

unsigned held_modifiers()
{
    // The high bit means down; the low bit only tells the toggle state. GetKeyState follows the
    // messages this thread has taken from its queue, so it fits the message being handled, not the
    // keyboard at this instant.
    auto held = [](int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; };
    unsigned modifiers = 0;
    if (held(VK_CONTROL))
        modifiers |= static_cast<unsigned>(Modifier::Control);
    if (held(VK_SHIFT))
        modifiers |= static_cast<unsigned>(Modifier::Shift);
    if (held(VK_MENU))
        modifiers |= static_cast<unsigned>(Modifier::Alt);
    if (held(VK_LWIN) || held(VK_RWIN))
        modifiers |= static_cast<unsigned>(Modifier::Super);
    return modifiers;
}

void send_control_keystroke(UINT virtual_key)
{
    auto key = [](UINT code, DWORD flags) {
        INPUT input {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(code);
        input.ki.dwFlags = flags;
        return input;
    };
    // Control must go down first and up last, or the key would arrive without it. One SendInput
    // call keeps the four events together, with no other input between them; they go to whatever
    // has the keyboard focus.
    std::array<INPUT, 4> inputs { key(VK_CONTROL, 0), key(virtual_key, 0), key(virtual_key, KEYEVENTF_KEYUP),
        key(VK_CONTROL, KEYEVENTF_KEYUP) };
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

}
