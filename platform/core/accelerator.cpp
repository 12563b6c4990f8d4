#include "platform/accelerator.h"
#include "lib/utf8/ascii_case.h"

#include <array>
#include <string>
#include <utility>

namespace velka::platform {

static std::optional<Modifier> modifier_named(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, Modifier>, 11> modifiers { {
        { "CmdOrCtrl", Modifier::Control },
        { "CommandOrControl", Modifier::Control },
        { "Ctrl", Modifier::Control },
        { "Control", Modifier::Control },
        { "Shift", Modifier::Shift },
        { "Alt", Modifier::Alt },
        { "Option", Modifier::Alt },
        { "Super", Modifier::Super },
        { "Meta", Modifier::Super },
        { "Cmd", Modifier::Super },
        { "Command", Modifier::Super },
    } };
    for (auto const& [known, modifier] : modifiers) {
        if (utf8::ascii_equal_ignoring_case(name, known))
            return modifier;
    }
    return {};
}

static std::optional<std::string> function_key_named(std::string_view name)
{
    if (name.size() < 2 || name.size() > 3 || utf8::ascii_upper(name[0]) != 'F')
        return {};
    int number = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9')
            return {};
        number = number * 10 + (c - '0');
    }
    if (name[1] == '0' || number < 1 || number > 24)
        return {};
    return "F" + std::to_string(number);
}

static std::optional<std::string> key_named(std::string_view name)
{
    if (name.size() == 1) {
        char const c = name[0];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return std::string(1, utf8::ascii_upper(c));
        if (c >= '0' && c <= '9')
            return std::string(1, c);
        // Punctuation keys name themselves; "+" cannot, since it joins the parts.
        if (std::string_view("-=[]\\;',./`").find(c) != std::string_view::npos)
            return std::string(1, c);
        return {};
    }
    if (auto function_key = function_key_named(name))
        return function_key;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> named_keys { {
        { "Plus", "Plus" },
        { "Space", "Space" },
        { "Tab", "Tab" },
        { "Backspace", "Backspace" },
        { "Delete", "Delete" },
        { "Insert", "Insert" },
        { "Enter", "Enter" },
        { "Return", "Enter" },
        { "Escape", "Escape" },
        { "Esc", "Escape" },
        { "Up", "Up" },
        { "Down", "Down" },
        { "Left", "Left" },
        { "Right", "Right" },
        { "Home", "Home" },
        { "End", "End" },
        { "PageUp", "PageUp" },
        { "PageDown", "PageDown" },
        { "PrintScreen", "PrintScreen" },
        { "Pause", "Pause" },
    } };
    for (auto const& [known, canonical] : named_keys) {
        if (utf8::ascii_equal_ignoring_case(name, known))
            return std::string(canonical);
    }
    return {};
}

// Modifiers may come in any order and may repeat, but the key must be last; a key alone, such as
// "F5", is valid too. For "Ctrl+Shift+P" the parts start at 0, 5 and 11, and the third, with no
// "+" after it, is the key.
Result<Accelerator> parse_accelerator(std::string_view text)
{
    auto invalid = [text](std::string_view why) {
        return failure("invalid accelerator \"" + std::string(text) + "\": " + std::string(why));
    };
    Accelerator accelerator;
    std::size_t start = 0;
    while (true) {
        std::size_t const end = text.find('+', start);
        bool const last = end == std::string_view::npos;
        std::string_view const part = text.substr(start, last ? std::string_view::npos : end - start);
        // Catches empty text, a leading or trailing "+", and "Ctrl++"; the plus key has to be
        // written "Ctrl+Plus".
        if (part.empty())
            return invalid("empty part");
        if (last) {
            auto key = key_named(part);
            // Looks the part up again as a modifier just to choose the message: "Ctrl+Shift" lacks
            // a key, while "Ctrl+Foo" names an unknown one.
            if (!key)
                return invalid(modifier_named(part) ? "no key after the modifiers" : "unknown key");
            accelerator.key = std::move(*key);
            return accelerator;
        }
        auto modifier = modifier_named(part);
        if (!modifier)
            return invalid("unknown modifier");
        accelerator.modifiers |= static_cast<unsigned>(*modifier);
        start = end + 1;
    }
}

// The order of the table decides the order of the prefixes, whatever order was parsed:
// "super+shift+a" comes out as "Shift+Super+A".
std::string accelerator_text(Accelerator const& accelerator)
{
    static constexpr std::pair<Modifier, char const*> shown_order[] = {
        { Modifier::Control, "Ctrl+" },
        { Modifier::Shift, "Shift+" },
        { Modifier::Alt, "Alt+" },
        { Modifier::Super, "Super+" },
    };
    std::string text;
    for (auto const& [modifier, prefix] : shown_order) {
        if (accelerator.modifiers & static_cast<unsigned>(modifier))
            text += prefix;
    }
    return text + accelerator.key;
}

std::optional<Accelerator> standard_accelerator(StandardKind kind)
{
    constexpr unsigned control = static_cast<unsigned>(Modifier::Control);
    switch (kind) {
    case StandardKind::CloseWindow:
        return Accelerator { static_cast<unsigned>(Modifier::Alt), "F4" };
    case StandardKind::Undo:
        return Accelerator { control, "Z" };
    case StandardKind::Redo:
        return Accelerator { control, "Y" };
    case StandardKind::Cut:
        return Accelerator { control, "X" };
    case StandardKind::Copy:
        return Accelerator { control, "C" };
    case StandardKind::Paste:
        return Accelerator { control, "V" };
    case StandardKind::SelectAll:
        return Accelerator { control, "A" };
    case StandardKind::Minimize:
        return Accelerator { control, "M" };
    // These kinds have no shortcut. They are listed by name rather than under a default, so that a
    // compiler can warn when a new kind is left out.
    case StandardKind::Separator:
    case StandardKind::Fullscreen:
    case StandardKind::Maximize:
    case StandardKind::Quit:
        return {};
    }
    return {};
}

}
