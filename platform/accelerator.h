#pragma once

#include "lib/result/result.h"
#include "platform/menu.h"

#include <optional>
#include <string>
#include <string_view>

namespace velka::platform {

// Reads the shell's accelerator text form: modifiers and one key joined by "+", for example
// "CmdOrCtrl+N", "Shift+Alt+F4" or "Ctrl+Plus". Names are matched without regard to case;
// "CmdOrCtrl" (or "CommandOrControl") is the Control key on the systems this shell runs on.
// The key comes back in its canonical name: an upper-case letter, a digit, "F1" to "F24", a
// named key ("Plus", "Space", "Enter", "PageUp", ...) or one punctuation character.
Result<Accelerator> parse_accelerator(std::string_view text);

// The shortcut as a menu shows it beside an item's label: the modifiers in the order "Ctrl+",
// "Shift+", "Alt+", "Super+", then the key's canonical name ("Ctrl+N", "Alt+F4").
std::string accelerator_text(Accelerator const&);

// The shortcut that a standard item carries by its kind, if it has one.
std::optional<Accelerator> standard_accelerator(StandardKind);

}
