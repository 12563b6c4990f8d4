/*
 * Checks both directions of the shortcut notation: text is parsed into a set of modifier bits and
 * one key name, and such a pair is written back as menu text. Parsing accepts several spellings,
 * but the pair and the text made from it have a single form. Standard menu items get their
 * shortcuts from a fixed table instead.
 */
#include "platform/accelerator.h"

#include <gtest/gtest.h>

namespace velka::platform {
namespace {

// The enumerators as plain bits, so that the tables can join them with | in the form an
// Accelerator stores.
constexpr unsigned control = static_cast<unsigned>(Modifier::Control);
constexpr unsigned shift = static_cast<unsigned>(Modifier::Shift);
constexpr unsigned alt = static_cast<unsigned>(Modifier::Alt);
constexpr unsigned super = static_cast<unsigned>(Modifier::Super);

struct Parsed {
    char const* text;
    unsigned modifiers;
    char const* key;
};

TEST(Accelerator, ParsesModifiersAndOneKey)
{
    // Modifier names and keys are read without regard to case, and aliases end in one name:
    // "Option+Return" gives alt and "Enter". Repeating a modifier sets the same bit again, so
    // "Ctrl+Ctrl+A" equals "Ctrl+A". The plus key has to be spelled out, since + separates the
    // parts.
    Parsed const cases[] = {
        { "CmdOrCtrl+N", control, "N" },
        { "CmdOrCtrl+R", control, "R" },
        { "cmdorctrl+n", control, "N" },
        { "CommandOrControl+Shift+Z", control | shift, "Z" },
        { "Ctrl+Alt+Delete", control | alt, "Delete" },
        { "Control+Shift+Alt+F4", control | shift | alt, "F4" },
        { "Alt+F4", alt, "F4" },
        { "Option+Return", alt, "Enter" },
        { "Super+Esc", super, "Escape" },
        { "Meta+Space", super, "Space" },
        { "Ctrl+Plus", control, "Plus" },
        { "Ctrl+-", control, "-" },
        { "Ctrl+Ctrl+A", control, "A" },
        { "F11", 0, "F11" },
        { "f24", 0, "F24" },
        { "Shift+PageDown", shift, "PageDown" },
        { "7", 0, "7" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto accelerator = parse_accelerator(c.text);
        // Stops before the dereference below and shows the parser's message.
        ASSERT_TRUE(accelerator) << accelerator.error().message;
        EXPECT_EQ(*accelerator, (Accelerator { c.modifiers, c.key }));
    }
}

TEST(Accelerator, RefusesMalformedText)
{
    // The rules behind these: no part may be empty, exactly one key is needed, and it has to come
    // last. Function keys run from F1 to F24 without a leading zero, so F0, F25 and F01 fail.
    // Blanks, control characters and letters outside ASCII are no keys.
    char const* const cases[] = {
        "",
        "+",
        "Ctrl+",
        "+N",
        "Ctrl++",
        "Ctrl",
        "Ctrl+Shift",
        "N+Ctrl",
        "Ctrl+N+M",
        "Hyper+N",
        "Ctrl+NN",
        "Ctrl+F0",
        "Ctrl+F25",
        "Ctrl+F01",
        "Ctrl+é",
        "Ctrl+ N",
        "Ctrl+\x01",
    };
    for (auto const* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_accelerator(text));
    }
}

TEST(Accelerator, StandardKindsCarryTheirFixedShortcuts)
{
    struct Case {
        StandardKind kind;
        std::optional<Accelerator> expected;
    };
    // Kinds without a shortcut have to answer with no value, which differs from an accelerator
    // with an empty key.
    Case const cases[] = {
        { StandardKind::CloseWindow, Accelerator { alt, "F4" } },
        { StandardKind::Undo, Accelerator { control, "Z" } },
        { StandardKind::Redo, Accelerator { control, "Y" } },
        { StandardKind::Cut, Accelerator { control, "X" } },
        { StandardKind::Copy, Accelerator { control, "C" } },
        { StandardKind::Paste, Accelerator { control, "V" } },
        { StandardKind::SelectAll, Accelerator { control, "A" } },
        { StandardKind::Minimize, Accelerator { control, "M" } },
        { StandardKind::Maximize, std::nullopt },
        { StandardKind::Fullscreen, std::nullopt },
        { StandardKind::Separator, std::nullopt },
        { StandardKind::Quit, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(standard_accelerator(c.kind), c.expected);
    }
}

TEST(Accelerator, TextShowsModifiersInMenuOrderThenTheKey)
{
    struct Case {
        Accelerator accelerator;
        char const* expected;
    };
    // The bits keep no order, so the text follows a fixed one: Ctrl, Shift, Alt, Super, then the
    // key. The third case joins them in reverse to show this. Without modifiers there is no
    // leading +.
    Case const cases[] = {
        { { control, "N" }, "Ctrl+N" },
        { { alt, "F4" }, "Alt+F4" },
        { { super | alt | shift | control, "Plus" }, "Ctrl+Shift+Alt+Super+Plus" },
        { { alt | control, "Delete" }, "Ctrl+Alt+Delete" },
        { { 0, "F5" }, "F5" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(accelerator_text(c.accelerator), c.expected);
    // A parsed text reads back in the menu's form whatever order it was written in.
    EXPECT_EQ(accelerator_text(parse_accelerator("shift+cmdorctrl+r").value()), "Ctrl+Shift+R");
}

}
}
