/*
 * Pins down the tray icon, its menu and its reaction to mouse events. The construction tests
 * inspect the value that build_tray_icon returns and need no application. The event tests pass
 * events straight to handle_tray_event on a recording application and read the window's log, where
 * one activation leaves three entries.
 */
#include "shell/tray.h"
#include "tests/unit/shell/shell_fixture.h"

#include <gtest/gtest.h>

namespace velka::shell {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayEvent;
using platform::TrayEventKind;

TEST(Tray, IconAndMenuMatchTheProgramsTable)
{
    auto tray = build_tray_icon("VELKA", testing::test_icon());
    EXPECT_EQ(tray.id, "velka");
    EXPECT_EQ(tray.tooltip, "VELKA");
    ASSERT_TRUE(tray.icon);
    EXPECT_EQ(tray.icon->rgba, testing::test_icon().rgba);
    EXPECT_FALSE(tray.menu_on_left_click);
    EXPECT_TRUE(tray.on_event);

    auto const& entries = tray.menu.entries;
    // Fatal on a mismatch, because the indexing below would otherwise read past the entries.
    ASSERT_EQ(entries.size(), 4u);
    // std::get throws if the entry holds another alternative, so this also checks that the item is
    // of the text kind.
    auto const& open = std::get<platform::TextItem>(entries[0]);
    EXPECT_EQ(open.id, "bandeja_abrir");
    EXPECT_EQ(open.label, "Abrir VELKA");
    EXPECT_TRUE(open.enabled);
    EXPECT_FALSE(open.accelerator);
    auto const& new_conversation = std::get<platform::TextItem>(entries[1]);
    EXPECT_EQ(new_conversation.id, "bandeja_nueva");
    EXPECT_EQ(new_conversation.label, "Nueva conversación");
    EXPECT_TRUE(new_conversation.enabled);
    EXPECT_FALSE(new_conversation.accelerator);
    EXPECT_EQ(std::get<platform::StandardItem>(entries[2]).kind, platform::StandardKind::Separator);
    auto const& quit = std::get<platform::StandardItem>(entries[3]);
    EXPECT_EQ(quit.kind, platform::StandardKind::Quit);
    EXPECT_EQ(quit.label, "Salir de VELKA");
}

TEST(Tray, WithoutADefaultIconHasNoImage)
{
    EXPECT_FALSE(build_tray_icon("VELKA", std::nullopt).icon);
}

TEST(Tray, LabelsAndTooltipNameTheProduct)
{
    // A product name other than the usual one shows that the texts are composed from the argument
    // and not fixed.
    auto tray = build_tray_icon("Pruebas", std::nullopt);
    EXPECT_EQ(tray.tooltip, "Pruebas");
    EXPECT_EQ(std::get<platform::TextItem>(tray.menu.entries[0]).label, "Abrir Pruebas");
    EXPECT_EQ(std::get<platform::StandardItem>(tray.menu.entries[3]).label, "Salir de Pruebas");
}

TEST(Tray, OnlyALeftButtonReleaseActivates)
{
    struct Case {
        TrayEvent event;
        bool activates;
    };
    // The first row is the only activating one; the others change the button state, the event kind
    // or the button, so each condition is tested apart from the rest.
    Case const cases[] = {
        { { TrayEventKind::Click, MouseButton::Left, ButtonState::Up }, true },
        { { TrayEventKind::Click, MouseButton::Left, ButtonState::Down }, false },
        { { TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Up }, false },
        { { TrayEventKind::Click, MouseButton::Right, ButtonState::Up }, false },
        { { TrayEventKind::Click, MouseButton::Middle, ButtonState::Up }, false },
        { { TrayEventKind::Enter, MouseButton::Left, ButtonState::Up }, false },
        { { TrayEventKind::Move, MouseButton::Left, ButtonState::Up }, false },
        { { TrayEventKind::Leave, MouseButton::Left, ButtonState::Up }, false },
    };
    for (auto const& c : cases) {
        // Packs the three enum values into one number that identifies the failing row: kind times
        // 100, button times 10, plus state.
        SCOPED_TRACE(static_cast<int>(c.event.kind) * 100 + static_cast<int>(c.event.button) * 10 + static_cast<int>(c.event.state));
        // A new application for each row keeps the log free of entries from earlier rows.
        testing::TestApp test;
        auto* window = test.create_main_window();
        handle_tray_event(*test.app, c.event);
        // One activation logs unminimize, show and focus, hence three entries; an ignored event
        // must log nothing at all.
        EXPECT_EQ(window->log.size(), c.activates ? 3u : 0u);
    }
}

// A left double click reports down, up, double click, up: one activation per release.
TEST(Tray, DoubleClickActivatesOncePerRelease)
{
    testing::TestApp test;
    auto* window = test.create_main_window();
    for (auto const& event : { TrayEvent { TrayEventKind::Click, MouseButton::Left, ButtonState::Down },
             TrayEvent { TrayEventKind::Click, MouseButton::Left, ButtonState::Up },
             TrayEvent { TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Up },
             TrayEvent { TrayEventKind::Click, MouseButton::Left, ButtonState::Up } })
        handle_tray_event(*test.app, event);
    // Four events hold two left releases, so the sequence appears twice. The double click event
    // itself adds nothing, or there would be nine entries.
    EXPECT_EQ(window->log, (std::vector<std::string> { "unminimize", "show", "focus", "unminimize", "show", "focus" }));
}

TEST(Tray, ClickBeforeTheMainWindowExistsDoesNothing)
{
    testing::TestApp test;
    handle_tray_event(*test.app, { TrayEventKind::Click, MouseButton::Left, ButtonState::Up });
    // No main window was created, so the click must neither create one nor reach the backend in
    // another way.
    EXPECT_TRUE(test.backend->log.empty());
}

}
}
