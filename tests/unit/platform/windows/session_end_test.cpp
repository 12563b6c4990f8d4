#include "backend_fixture.h"
#include "platform/builder.h"

namespace velka::platform::windows_backend {
namespace {

// The system may end the process as soon as the program has answered WM_ENDSESSION: by then the
// whole end of the run is done, through the real shell over the real backend.
TEST(SessionEnd, TheRunHasEndedWhenTheWindowAnswersTheSystem)
{
    std::vector<std::string> journal;
    auto journal_exit = [&journal](char const* who) {
        return [&journal, who](App&, RunEvent const& event) {
            if (event.kind == RunEventKind::Exit)
                journal.push_back(std::string(who) + (event.cause == ExitCause::SessionEnd ? ":exit:session" : ":exit:program"));
        };
    };
    Builder builder("key");
    builder.add_facility(Facility { .name = "window-state", .on_run_event = journal_exit("facility") });
    std::vector<std::string> when_answered;
    builder.set_setup([&](App& app) -> Result<> {
        auto* window = TRY(app.create_window(main_window_attributes()));
        HWND const handle = static_cast<WindowsWindow&>(*window).handle();
        SendMessageW(handle, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        when_answered = journal;
        return {};
    });
    auto app = std::move(builder).build(app_context(), WindowsBackend::create("velka-test", fake_web_view()).value());
    ASSERT_TRUE(app);
    app->add_cleanup_hook([&] { journal.push_back("cleanup"); });

    int const exit_code = app->run(journal_exit("program"));

    std::vector<std::string> const end { "facility:exit:session", "program:exit:session", "cleanup" };
    EXPECT_EQ(when_answered, end);
    EXPECT_EQ(journal, end);
    EXPECT_EQ(exit_code, 0);
}

}
}
