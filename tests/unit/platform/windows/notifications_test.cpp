#include "backend_fixture.h"
#include "platform/desktop_notifications.h"
#include "platform/windows/windows_tray.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <thread>

namespace velka::platform::windows_backend {
namespace {

// The message through which the shell reports a balloon's click to the tray icon's window.
constexpr UINT tray_callback_message = WM_APP + 10;

DesktopNotification notification(std::string summary)
{
    return DesktopNotification { std::move(summary), "Hola", { { "default", "" }, { "si", "Sí" } }, "es.velka.prueba", "Mail" };
}

int threads_of_this_process()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry { .dwSize = sizeof(THREADENTRY32) };
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

// A version-4 icon hears of a mouse click twice, as the button's messages and then as the
// selection; the keyboard (Space, Enter) sends the selection alone, and it is a left click too.
TEST(Tray, TheKeyboardsSelectionIsALeftClickAndAMouseClickCountsOnce)
{
    auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
    RecordingDelegate delegate;
    run_loop(*backend, delegate, [&] {
        ASSERT_TRUE(backend->add_tray(TrayIcon { .id = "velka", .tooltip = "VELKA", .icon = std::nullopt, .menu = {},
            .menu_on_left_click = false, .on_event = {} }));
        HWND const tray = backend->first_tray()->handle();
        for (UINT event : { UINT(WM_LBUTTONDOWN), UINT(WM_LBUTTONUP), UINT(NIN_SELECT), UINT(NIN_KEYSELECT), UINT(NIN_SELECT) })
            SendMessageW(tray, tray_callback_message, 0, MAKELPARAM(event, 1));
        backend->quit(0);
    });
    int left_clicks = 0;
    for (auto const& event : delegate.tray_events)
        left_clicks += event.kind == TrayEventKind::Click && event.button == MouseButton::Left && event.state == ButtonState::Up;
    EXPECT_EQ(left_clicks, 3);
}

// Wine has no toast service: the tray's balloon stands in, and its click is the click on the
// notification, reported on the main thread. Notifications come from any thread and take no
// thread of their own while they are open.
TEST(Notifications, WithoutToastsTheTraysBalloonStandsInAndItsClickIsTheDefaultAction)
{
    auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
    RecordingDelegate delegate;
    std::vector<std::string> actions;
    bool answered_on_main_thread = true;
    auto record = [&](std::string const& action) {
        actions.push_back(action);
        answered_on_main_thread = answered_on_main_thread && backend->is_main_thread();
    };
    int threads_before = 0;
    int threads_while_open = 0;
    run_loop(*backend, delegate, [&] {
        ASSERT_TRUE(backend->add_tray(TrayIcon { .id = "velka", .tooltip = "VELKA", .icon = std::nullopt, .menu = {},
            .menu_on_left_click = false, .on_event = {} }));
        HWND const tray = backend->first_tray()->handle();
        auto* service = backend->notifications();
        threads_before = threads_of_this_process();
        std::thread worker([&] {
            for (int i = 0; i < 10; ++i)
                service->show(notification("Mensaje " + std::to_string(i)), record);
        });
        worker.join();
        // Runs after the shows, which went to the main loop.
        backend->post([&, tray] {
            threads_while_open = threads_of_this_process();
            SendMessageW(tray, tray_callback_message, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, 1));
            // A balloon clicked once is answered once.
            SendMessageW(tray, tray_callback_message, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, 1));
            backend->quit(0);
        });
    });
    // Each newer balloon took the older one's place: only the last one's click is heard.
    EXPECT_EQ(actions, (std::vector<std::string> { "default" }));
    EXPECT_TRUE(answered_on_main_thread);
    EXPECT_LE(threads_while_open, threads_before);
}

TEST(Notifications, ABalloonThatGoesAwayOrANotificationWithoutTheClickActionAnswersNothing)
{
    auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
    RecordingDelegate delegate;
    std::vector<std::string> actions;
    auto record = [&](std::string const& action) { actions.push_back(action); };
    run_loop(*backend, delegate, [&] {
        ASSERT_TRUE(backend->add_tray(TrayIcon { .id = "velka", .tooltip = "VELKA", .icon = std::nullopt, .menu = {},
            .menu_on_left_click = false, .on_event = {} }));
        HWND const tray = backend->first_tray()->handle();
        auto* service = backend->notifications();
        service->show(notification("Primera"), record);
        backend->post([&, tray, service] {
            SendMessageW(tray, tray_callback_message, 0, MAKELPARAM(NIN_BALLOONTIMEOUT, 1));
            SendMessageW(tray, tray_callback_message, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, 1));
            auto without_click = notification("Segunda");
            without_click.actions = { { "si", "Sí" } };
            service->show(std::move(without_click), record);
            backend->post([&, tray] {
                SendMessageW(tray, tray_callback_message, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, 1));
                backend->quit(0);
            });
        });
    });
    EXPECT_TRUE(actions.empty());
}

TEST(Notifications, WithoutATrayIconNothingIsShownAndNothingAnswers)
{
    auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
    RecordingDelegate delegate;
    bool answered = false;
    run_loop(*backend, delegate, [&] {
        backend->notifications()->show(notification("Sola"), [&](std::string const&) { answered = true; });
        backend->post([&] { backend->quit(0); });
    });
    EXPECT_FALSE(answered);
}

}
}
