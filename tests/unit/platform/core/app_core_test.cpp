#include "platform/builder.h"
#include "platform/testing/recording_backend.h"

#include <gtest/gtest.h>

using namespace velka;
using namespace velka::platform;

namespace {

// Held through a shared pointer, so that the callbacks stored in the application and the test
// write into the same list.
struct Journal {
    std::vector<std::string> entries;
};

Facility recording_facility(std::string name, std::shared_ptr<Journal> journal)
{
    // The callbacks copy the name and the pointer, because they are called long after this
    // function has returned.
    return Facility {
        .name = name,
        .initialize = [=](App&) -> Result<> {
            journal->entries.push_back("init:" + name);
            return {};
        },
        .on_run_event = [=](App&, RunEvent const& event) {
            // Indexed by the numeric value of the event kind, so the order of these texts has to
            // follow the order of the enumerators.
            static char const* const kinds[] = { "ready", "exit-requested", "exit" };
            journal->entries.push_back(name + ":" + kinds[int(event.kind)]);
        },
        .on_window_created = [=](App&, Window& window) { journal->entries.push_back(name + ":created:" + window.label()); },
        .on_window_event = [=](App&, Window&, WindowEvent const& event) {
            // Other window events are left out, which keeps the expected journals free of them.
            if (std::holds_alternative<WindowDestroyed>(event))
                journal->entries.push_back(name + ":destroyed");
        },
    };
}

Context test_context()
{
    Context context;
    context.product_name = "VELKA";
    context.app_id = "es.velka.prueba";
    context.app_scheme = "velka";
    return context;
}

}

TEST(AppCore, InitializesThenDeliversRunEventsInRegistrationOrderThenToTheProgram)
{
    auto journal = std::make_shared<Journal>();
    auto backend = std::make_unique<platform::testing::RecordingBackend>();
    // Taken before the pointer is moved into build(). It can be used for as long as the
    // application keeps the backend.
    auto* recording = backend.get();

    Builder builder("key");
    builder.add_facility(recording_facility("single-instance", journal));
    builder.add_facility(recording_facility("window-state", journal));
    builder.set_setup([&](App& app) -> Result<> {
        journal->entries.push_back("setup");
        // TRY leaves the step with the error if the window cannot be made, which is why the lambda
        // returns a Result.
        Window* window = TRY(app.create_window(WindowAttributes { .label = "principal", .url = "index.html" }));
        // A relative start address is inside the app scheme.
        journal->entries.push_back(window->current_url());
        app.add_cleanup_hook([&] { journal->entries.push_back("cleanup"); });
        return {};
    });
    auto app = std::move(builder).build(test_context(), std::move(backend));
    ASSERT_TRUE(app);
    // Building has called the initialisers alone; the set-up step waits for run().
    EXPECT_EQ(journal->entries, (std::vector<std::string> { "init:single-instance", "init:window-state" }));
    // Emptied so that the comparison below covers the run and nothing from the build.
    journal->entries.clear();

    // The window goes away while the loop runs, which ends the run.
    recording->post([&] { recording->delegate->on_window_event("principal", WindowDestroyed {}); });
    int exit_code = app->run([&](App&, RunEvent const& event) {
        static char const* const kinds[] = { "ready", "exit-requested", "exit" };
        journal->entries.push_back(std::string("program:") + kinds[int(event.kind)]);
    });

    EXPECT_EQ(exit_code, 0);
    // Facilities hear each run event before the program does. The creation entries stand between
    // "setup" and the address, so the facilities are told about a window before create_window
    // returns. Losing the only window leads to the exit request, then the exit, and cleanup comes
    // last.
    EXPECT_EQ(journal->entries, (std::vector<std::string> {
                                    "single-instance:ready", "window-state:ready", "program:ready",
                                    "setup",
                                    "single-instance:created:principal", "window-state:created:principal",
                                    "velka://localhost/index.html",
                                    "single-instance:destroyed", "window-state:destroyed",
                                    "single-instance:exit-requested", "window-state:exit-requested", "program:exit-requested",
                                    "single-instance:exit", "window-state:exit", "program:exit",
                                    "cleanup",
                                }));
}

// A window is set up by the facilities while it is hidden, and shown and focused after them,
// unless one of them has shown it already or it is made hidden.
TEST(AppCore, AWindowIsShownAndFocusedOnlyOnceTheFacilitiesHaveSetItUp)
{
    struct Case {
        char const* name;
        bool visible;
        bool facility_shows;
        std::vector<std::string> log;
    };
    for (auto const& test : std::vector<Case> {
             { "shown by the platform", true, false, { "seen hidden", "show", "focus" } },
             { "shown by a facility", true, true, { "seen hidden", "show" } },
             { "made hidden", false, false, { "seen hidden" } },
         }) {
        SCOPED_TRACE(test.name);
        auto backend = std::make_unique<platform::testing::RecordingBackend>();
        auto* recording = backend.get();
        Builder builder("key");
        builder.add_facility(Facility { .name = "window-state", .on_window_created = [&](App&, Window& window) {
            auto& native = *recording->windows.at(0);
            native.log.push_back(window.is_visible().value() ? "seen shown" : "seen hidden");
            if (test.facility_shows)
                (void)window.show();
        } });
        auto app = std::move(builder).build(test_context(), std::move(backend));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->create_window(WindowAttributes { .label = "principal", .url = "index.html", .visible = test.visible }));
        EXPECT_EQ(recording->windows.at(0)->log, test.log);
    }
}

TEST(AppCore, AFailingFacilityFailsTheBuild)
{
    Builder builder("key");
    builder.add_facility(Facility { .name = "broken", .initialize = [](App&) -> Result<> { return failure("no way"); } });
    auto app = std::move(builder).build(test_context(), std::make_unique<platform::testing::RecordingBackend>());
    ASSERT_FALSE(app);
    // The facility's own message comes through unchanged.
    EXPECT_EQ(app.error().message, "no way");
}

TEST(AppCore, CleanupHooksRunOnceEvenWhenAskedTwice)
{
    auto app = Builder("key").build(test_context(), std::make_unique<platform::testing::RecordingBackend>());
    ASSERT_TRUE(app);
    int runs = 0;
    app->add_cleanup_hook([&] { ++runs; });
    // Called directly, without a run: the first call uses up the hooks and the second finds
    // nothing left to do.
    app->cleanup_before_exit();
    app->cleanup_before_exit();
    EXPECT_EQ(runs, 1);
}

TEST(AppCore, AFailingSetupStepEndsTheRunWithItsMessageAndStatus101WithoutAnExitEvent)
{
    auto journal = std::make_shared<Journal>();
    Builder builder("key");
    builder.add_facility(recording_facility("window-state", journal));
    builder.set_setup([](App&) -> Result<> { return failure("the main window could not be created"); });
    auto app = std::move(builder).build(test_context(), std::make_unique<platform::testing::RecordingBackend>());
    ASSERT_TRUE(app);
    app->add_cleanup_hook([&] { journal->entries.push_back("cleanup"); });
    ::testing::internal::CaptureStderr();
    // Started without a program callback, which is allowed. The capture begins just before, so it
    // holds what the run itself prints.
    int const status = app->run({});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "Failed to setup app: error encountered during setup hook: the main window could not be created\n");
    EXPECT_EQ(status, 101);
    // The ready event comes before the set-up step and so is still delivered. After the failure
    // there is no exit event, but the cleanup hooks run all the same.
    EXPECT_EQ(journal->entries, (std::vector<std::string> { "init:window-state", "window-state:ready", "cleanup" }));
}

TEST(AppCore, AnExitWhileBuildingEndsTheRunBeforeItStarts)
{
    auto journal = std::make_shared<Journal>();
    auto backend = std::make_unique<platform::testing::RecordingBackend>();
    auto* recording = backend.get();
    Builder builder("key");
    // Asks for the exit while build() is still initialising the facilities, before there is a loop
    // that could be ended.
    builder.add_facility(Facility { .name = "single-instance", .initialize = [](App& app) -> Result<> {
        app.exit(0);
        return {};
    } });
    builder.add_facility(recording_facility("window-state", journal));
    builder.set_setup([&](App&) -> Result<> {
        journal->entries.push_back("setup");
        return {};
    });
    auto app = std::move(builder).build(test_context(), std::move(backend));
    // The build still succeeds; the exit takes effect when run() is called, which returns the
    // requested status.
    ASSERT_TRUE(app);
    app->add_cleanup_hook([&] { journal->entries.push_back("cleanup"); });
    EXPECT_EQ(app->run([&](App&, RunEvent const&) { journal->entries.push_back("program-event"); }), 0);
    // Neither the later facilities nor the loop, the set-up step or any run event.
    EXPECT_EQ(journal->entries, (std::vector<std::string> { "cleanup" }));
    // The backend was not asked to make anything either.
    EXPECT_TRUE(recording->log.empty());
}

TEST(AppCore, TheSessionsEndEndsTheRunLikeAQuitAndTheExitEventSaysSo)
{
    // Both ways of ending share one expected journal, apart from the cause carried by the exit
    // event.
    for (bool session_end : { false, true }) {
        SCOPED_TRACE(session_end ? "session end" : "quit");
        std::vector<std::string> journal;
        auto backend = std::make_unique<platform::testing::RecordingBackend>();
        auto* recording = backend.get();
        Builder builder("key");
        // The other callbacks stay unset, so a facility may handle just the events it needs.
        builder.add_facility(Facility { .name = "window-state", .on_run_event = [&](App&, RunEvent const& event) {
            if (event.kind == RunEventKind::Exit)
                journal.push_back(event.cause == ExitCause::SessionEnd ? "facility:exit:session" : "facility:exit:program");
        } });
        auto app = std::move(builder).build(test_context(), std::move(backend));
        ASSERT_TRUE(app);
        app->add_cleanup_hook([&] { journal.push_back("cleanup"); });
        // The application is copied into the task as a handle, and exit() on that copy ends the
        // same run.
        recording->post([&, handle = *app] {
            if (session_end) {
                recording->delegate->on_session_end();
                // The system may end the process once the backend answers: the end is done.
                EXPECT_EQ(journal.size(), 3u);
                // Repeating the report must add nothing; the comparison after the run would show a
                // second set of entries.
                recording->delegate->on_session_end();
            } else {
                handle.exit(0);
            }
        });
        int exit_code = app->run([&](App&, RunEvent const& event) {
            if (event.kind == RunEventKind::Exit)
                journal.push_back(event.cause == ExitCause::SessionEnd ? "program:exit:session" : "program:exit:program");
        });
        EXPECT_EQ(exit_code, 0);
        std::string const cause = session_end ? "session" : "program";
        EXPECT_EQ(journal, (std::vector<std::string> { "facility:exit:" + cause, "program:exit:" + cause, "cleanup" }));
    }
}

TEST(AppCore, TheEnginesOwnNotificationsAreOfferedToTheFacilitiesInOrderUntilOneShowsIt)
{
    std::vector<std::string> offered;
    auto offering = [&](std::string name, bool shows) {
        // The list is captured by reference because the test reads it later; the name and the
        // answer are copied because they are parameters that end with this call.
        return Facility { .name = name, .on_web_notification = [&offered, name, shows](App&, WebNotification const& notification) {
            offered.push_back(name + ":" + notification.title);
            return shows;
        } };
    };
    auto backend = std::make_unique<platform::testing::RecordingBackend>();
    auto* recording = backend.get();
    Builder builder("key");
    builder.add_facility(offering("first", false));
    builder.add_facility(offering("notification", true));
    builder.add_facility(offering("last", true));
    auto app = std::move(builder).build(test_context(), std::move(backend));
    ASSERT_TRUE(app);
    bool shown = false;
    recording->post([&, handle = *app] {
        // The answer tells the backend whether some facility has shown the notification.
        shown = recording->delegate->on_web_notification(WebNotification { .title = "Hola" });
        handle.exit(0);
    });
    app->run({});
    EXPECT_TRUE(shown);
    // The first facility declines, so the second is asked and accepts. The last would accept too
    // but must not be asked, or the notification would be shown twice.
    EXPECT_EQ(offered, (std::vector<std::string> { "first:Hola", "notification:Hola" }));
}
