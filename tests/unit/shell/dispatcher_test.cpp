/*
 * Checks what menu and tray ids, and a later launch of the program, do to the main window and to
 * the outside world. Each test builds a fresh TestApp on the recording backend, dispatches an id
 * or activates the window, and compares two records: the calls the window logged and the addresses
 * the backend was asked to open. One table of ids serves the runs with and without a main window,
 * so an id added there is tried both ways.
 */
#include "shell/activation.h"
#include "shell/dispatcher.h"
#include "tests/unit/shell/shell_fixture.h"

#include <gtest/gtest.h>

namespace velka::shell {
namespace {

using Log = std::vector<std::string>;

// The script compares the host name first, so a page from another host is left where it is.
std::string const new_conversation
    = "script:if (location.hostname === 'chat.velka.test') { location.hash = '#/chat/nueva'; }";

// The window's calls are compared in order, and an empty list means that the window must not be
// touched at all. Ids match exactly: "Nueva" and "nueva " with its trailing space do nothing.
struct Case {
    char const* id;
    Log window_log;
    Log opened;
};

// What each id does with a main window, and what is left of it without one: the window
// actions fall away, the addresses still open.
Case const cases[] = {
    { "nueva", { new_conversation }, {} },
    { "recargar", { "script:location.reload()" }, {} },
    { "ayuda", {}, { "https://chat.velka.test/ayuda/" } },
    { "soporte", {}, { "mailto:soporte@velka.test" } },
    { "bandeja_abrir", { "unminimize", "show", "focus" }, {} },
    { "bandeja_nueva", { "unminimize", "show", "focus", new_conversation }, {} },
    { "", {}, {} },
    { "Nueva", {}, {} },
    { "nueva ", {}, {} },
    { "bandeja", {}, {} },
    { "quit", {}, {} },
};

// The window starts minimized and hidden, so an id that should bring it up has something to undo,
// while "nueva" and "recargar" must run their script without showing it.
TEST(Dispatcher, ActsOnTheMainWindowAndTheOutsideWorld)
{
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        testing::TestApp test;
        auto* window = test.create_main_window();
        window->minimized = true;
        window->visible = false;
        dispatch_menu_event(*test.app, c.id);
        EXPECT_EQ(window->log, c.window_log);
        EXPECT_EQ(test.backend->opened, c.opened);
    }
}

// Only the opened column counts here. "ayuda" still opens its address, "recargar" leaves nothing
// behind, and no id creates a window to work on.
TEST(Dispatcher, WithoutAMainWindowOnlyOpensAddresses)
{
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        testing::TestApp test;
        dispatch_menu_event(*test.app, c.id);
        EXPECT_EQ(test.backend->opened, c.opened);
        EXPECT_TRUE(test.backend->windows.empty());
    }
}

// The failure meets the first address only, so the help address is recorded after it. This shows
// that a failed open neither stops later ones nor touches the window.
TEST(Dispatcher, IgnoresAnAddressThatCannotBeOpened)
{
    testing::TestApp test;
    auto* window = test.create_main_window();
    test.backend->fail_open = "no handler for mailto";
    dispatch_menu_event(*test.app, "soporte");
    dispatch_menu_event(*test.app, "ayuda");
    EXPECT_EQ(test.backend->opened, (Log { "https://chat.velka.test/ayuda/" }));
    EXPECT_TRUE(window->log.empty());
}

TEST(Dispatcher, TextsFollowTheServiceSettings)
{
    EXPECT_EQ(new_conversation_script("otra.example"),
        "if (location.hostname === 'otra.example') { location.hash = '#/chat/nueva'; }");
    EXPECT_EQ(help_address("https://otra.example"), "https://otra.example/ayuda/");
    EXPECT_EQ(support_link("a@b.example"), "mailto:a@b.example");
}

TEST(Activation, RestoresShowsThenFocusesTheMainWindow)
{
    testing::TestApp test;
    auto* window = test.create_main_window();
    window->minimized = true;
    window->visible = false;
    activate_main_window(*test.app);
    EXPECT_EQ(window->log, (Log { "unminimize", "show", "focus" }));
    EXPECT_TRUE(window->focused);
    EXPECT_FALSE(window->minimized);
}

TEST(Activation, DoesNothingWithoutAMainWindow)
{
    testing::TestApp test;
    auto other = config::main_window_attributes(testing::test_configuration(), {});
    // The main window is looked up by its label. With another label there is a window, but no main
    // one, and activation must not settle for it.
    other.label = "otra";
    ASSERT_TRUE(test.app->create_window(other));
    test.backend->windows[0]->log.clear();
    activate_main_window(*test.app);
    EXPECT_TRUE(test.backend->windows[0]->log.empty());
}

// Neither the flag nor the address may have an effect: the log holds the three activation calls
// without a script, and nothing is opened.
TEST(Activation, LaterLaunchIgnoresItsArgumentsAndFolder)
{
    testing::TestApp test;
    auto* window = test.create_main_window();
    activate_for_later_launch(*test.app, { "velka", "--nueva", "https://elsewhere.example" }, "/tmp");
    EXPECT_EQ(window->log, (Log { "unminimize", "show", "focus" }));
    EXPECT_TRUE(test.backend->opened.empty());
}

}
}
