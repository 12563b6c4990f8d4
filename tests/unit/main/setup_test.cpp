/*
 * Runs the program's set-up steps against a backend that records what it is asked to make, then
 * reads that log to check the order and the stopping point. Failures are armed on the backend
 * before the steps run. The last tests go through the whole application run in a child process,
 * because a failed set-up is judged there by exit status and error output.
 */
#include "main/setup.h"
#include "tests/unit/shell/shell_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velka::program {
namespace {

using Log = std::vector<std::string>;

TEST(Setup, BuildsMenuBarDispatcherTrayThenMainWindow)
{
    shell::testing::TestApp test;
    ASSERT_TRUE(run_setup(*test.app));

    EXPECT_EQ(test.backend->log, (Log { "menu", "tray:velka", "window:principal" }));
    ASSERT_EQ(test.backend->menus.size(), 1u);
    EXPECT_EQ(test.backend->menus[0].entries.size(), 5u);
    ASSERT_EQ(test.backend->trays.size(), 1u);
    EXPECT_EQ(test.backend->trays[0].tooltip, "VELKA");

    auto* window = test.main_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->attributes.url, "velka://localhost/index.html");
    ASSERT_TRUE(window->attributes.icon);
    EXPECT_EQ(window->attributes.icon->rgba, shell::testing::test_icon().rgba);
}

// Set-up can be run in two parts; the first one leaves no window behind.
TEST(Setup, FirstPartStopsBeforeTheMainWindow)
{
    shell::testing::TestApp test;
    ASSERT_TRUE(run_setup_until_main_window(*test.app));
    EXPECT_EQ(test.backend->log, (Log { "menu", "tray:velka" }));
    EXPECT_EQ(test.main_window(), nullptr);
}

TEST(Setup, StopsAtTheFirstFailedCreation)
{
    struct Case {
        char const* name;
        void (*arm)(platform::testing::RecordingBackend&);
        Log log;
    };
    // Each log ends with the attempt that failed, because the backend records a request even when
    // it refuses it. Nothing may follow it.
    Case const cases[] = {
        { "menu", [](auto& backend) { backend.fail_menu = "no menu"; }, { "menu" } },
        { "tray", [](auto& backend) { backend.fail_tray = "no tray"; }, { "menu", "tray:velka" } },
        { "window", [](auto& backend) { backend.fail_window_creation = "no window"; }, { "menu", "tray:velka", "window:principal" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        shell::testing::TestApp test;
        // Has to come after the fixture has made its backend and before the steps run.
        c.arm(*test.backend);
        auto result = run_setup(*test.app);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, std::string("no ") + c.name);
        EXPECT_EQ(test.backend->log, c.log);
        EXPECT_EQ(test.main_window(), nullptr);
    }
}

// A menu event that the backend reports after a set-up step whose tray failed still reaches the
// dispatcher: it was registered first.
TEST(Setup, RegistersTheDispatcherBeforeTheTray)
{
    // The set-up step is handed to the constructor before the fixture is complete, so it captures
    // this pointer by reference. It is filled in before run() calls the step.
    shell::testing::TestApp* running = nullptr;
    shell::testing::TestApp test([&running](platform::App& app) {
        (void)run_setup(app);
        // The result of the failed set-up is dropped and success returned, so that the run goes on
        // and this posted event can be delivered.
        running->backend->post([running] {
            running->backend->delegate->on_menu_event("ayuda");
            running->backend->quit(0);
        });
        return Result<> {};
    });
    running = &test;
    test.backend->fail_tray = "no tray";
    // The 0 is the status given to quit, which shows that the failed tray did not end the run.
    EXPECT_EQ(test.app->run({}), 0);
    EXPECT_EQ(test.backend->opened, (Log { "https://chat.velka.test/ayuda/" }));
}

using SetupDeathTest = ::testing::Test;

TEST(SetupDeathTest, FailedMainWindowEndsStartUpWithStatus101)
{
    // The statement runs in a child process. Passing the result of run() to exit makes the status
    // visible whether run() returns it or ends the process itself.
    EXPECT_EXIT(
        {
            shell::testing::TestApp test(run_setup);
            test.backend->fail_window_creation = "the web view runtime is missing";
            std::exit(test.app->run({}));
        },
        ::testing::ExitedWithCode(101),
        "^Failed to setup app: error encountered during setup hook: the web view runtime is missing\n$");
}

TEST(SetupDeathTest, MenuBarAndTrayExistBeforeTheFailure)
{
    EXPECT_EXIT(
        {
            shell::testing::TestApp test([&test](platform::App& app) {
                // The step looks at the backend after set-up has failed and prints its line only
                // if both parts exist. Capturing the fixture in its own initialiser works because
                // the step is called later, from run().
                auto result = run_setup(app);
                if (test.backend->menus.size() == 1 && test.backend->trays.size() == 1)
                    std::fputs("menu bar and tray made\n", stderr);
                return result;
            });
            test.backend->fail_window_creation = "boom";
            std::exit(test.app->run({}));
        },
        ::testing::ExitedWithCode(101), "menu bar and tray made\nFailed to setup app: error encountered during setup hook: boom\n");
}

}
}
