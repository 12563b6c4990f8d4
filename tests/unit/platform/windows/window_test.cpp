/*
 * Drives the Windows backend with real windows and a fake web view, and checks its message loop,
 * window geometry, window events, session end and menu bar. Most tests run their steps inside
 * run_loop, where a RecordingDelegate gathers what the backend reports, and compare the record
 * after the loop has ended. Such a test must bring about a quit itself, directly or from an event,
 * or its loop goes on. Window messages are sent straight to the native handle where the system
 * would otherwise have to produce them.
 */
#include "backend_fixture.h"
#include "platform/accelerator.h"
#include "platform/shared/window_placement.h"

#include <WebView2.h>

#include <thread>

namespace velka::platform::windows_backend {
namespace {

// The vector needs no lock: the worker only posts, and the posted functions that append to it run
// on the loop's thread. It is read again only after the loop has ended and the worker has been
// joined.
TEST(WindowsBackend, RunsPostedWorkInPostingOrderFromAnyThreadUntilQuit)
{
    auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
    RecordingDelegate delegate;
    std::vector<int> order;
    // Declared outside the callback so that it outlives it and can be joined after the loop;
    // destroying a thread that is still joinable would terminate the program.
    std::thread worker;
    run_loop(*backend, delegate, [&] {
        EXPECT_TRUE(backend->is_main_thread());
        worker = std::thread([&] {
            EXPECT_FALSE(backend->is_main_thread());
            for (int i = 0; i < 500; ++i)
                backend->post([&order, i] { order.push_back(i); });
            // Called right behind the last post, from the worker. The size check below therefore
            // demands that work posted before the quit still runs: all 500 entries, not just those
            // handled by then.
            backend->quit(3);
        });
    });
    worker.join();
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(order[i], i);
}

TEST(WindowsBackend, MainWindowOpensCentredInThePrimaryWorkAreaAtItsScaledSize)
{
    auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
    auto window = backend->create_window(main_window_attributes(), app_scheme_setup()).value();
    auto& native = static_cast<WindowsWindow&>(*window);
    double const scale = window->scale_factor().value();
    EXPECT_EQ(window->inner_size().value(), physical_inner_size({ 1180, 820 }, { 420, 560 }, scale));

    Monitor primary;
    for (auto const& monitor : backend->monitors()) {
        if (monitor.primary)
            primary = monitor;
    }
    RECT outer {};
    GetWindowRect(native.handle(), &outer);
    // The frame is what the outer rectangle has beyond the client area. An outer width of 1196
    // around an inner width of 1180, for example, leaves a frame width of 16.
    FrameExtents const frame { outer.right - outer.left - static_cast<LONG>(window->inner_size()->width),
        outer.bottom - outer.top - static_cast<LONG>(window->inner_size()->height) };
    EXPECT_EQ(window->outer_position().value(), centered_position(primary.work_area, frame, window->inner_size().value()));

    // The minimum is the minimum inner size with the frame around it.
    MINMAXINFO limits {};
    // Sending the message by hand makes the window procedure fill in the limits without any
    // resizing by a user. The structure starts zeroed, so a limit that was not filled in cannot
    // match.
    SendMessageW(native.handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    auto const minimum = physical_inner_size({ 420, 560 }, {}, scale);
    EXPECT_EQ(limits.ptMinTrackSize.x, static_cast<LONG>(minimum.width) + frame.width);
    EXPECT_EQ(limits.ptMinTrackSize.y, static_cast<LONG>(minimum.height) + frame.height);
    wchar_t title[16] {};
    GetWindowTextW(native.handle(), title, 16);
    EXPECT_STREQ(title, L"VELKA");
}

TEST(WindowsBackend, WindowReportsMovesResizesTheCloseRequestAndItsEnd)
{
    auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
    RecordingDelegate delegate;
    std::unique_ptr<Window> window;
    // The owner lets go of the window while the event that reports its end is being handled, so
    // the backend must bear that. Nothing else in this test ends the loop.
    delegate.on_window_event_seen = [&](std::string const& event) {
        if (event == "principal: destroyed") {
            window.reset();
            backend->quit(0);
        }
    };
    run_loop(*backend, delegate, [&] {
        window = backend->create_window(main_window_attributes(), app_scheme_setup()).value();
        // Drops what the creation itself reported, so that the move and the resize are entries 0
        // and 1.
        delegate.window_events.clear();
        ASSERT_TRUE(window->set_outer_position({ 40, 30 }));
        ASSERT_TRUE(window->set_inner_size({ 900, 700 }));
        EXPECT_EQ(window->inner_size().value(), (PhysicalSize { 900, 700 }));
        EXPECT_FALSE(window->set_inner_size({ 0, 700 }));
        ASSERT_TRUE(window->maximize());
        EXPECT_TRUE(window->is_maximized().value());
        // Maximizing a window that is already maximized must leave it so, not toggle it back.
        ASSERT_TRUE(window->maximize());
        EXPECT_TRUE(window->is_maximized().value());
        ASSERT_TRUE(window->request_close());
    });
    // Maximizing may report events of its own between the resize and the close, so the first two
    // entries are counted from the front and the last two from the back. With six events, the
    // close request would be entry 4 and the end entry 5.
    ASSERT_GE(delegate.window_events.size(), 4u);
    EXPECT_EQ(delegate.window_events[0], "principal: moved 40,30");
    EXPECT_EQ(delegate.window_events[1], "principal: resized 900x700");
    EXPECT_EQ(delegate.window_events[delegate.window_events.size() - 2], "principal: close requested");
    EXPECT_EQ(delegate.window_events.back(), "principal: destroyed");
    EXPECT_FALSE(window);
}

TEST(WindowsBackend, TheEndOfTheSessionReachesTheProgramOnceWhicheverWindowsHearIt)
{
    auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
    RecordingDelegate delegate;
    run_loop(*backend, delegate, [&] {
        auto window = backend->create_window(main_window_attributes(), app_scheme_setup()).value();
        HWND const handle = static_cast<WindowsWindow&>(*window).handle();
        // Nothing holds the session up; a session end that another program cancelled is no end.
        EXPECT_EQ(SendMessageW(handle, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
        // A wParam of FALSE says that the session goes on after all, so the count must stay at 0.
        SendMessageW(handle, WM_ENDSESSION, FALSE, 0);
        EXPECT_EQ(delegate.session_ends, 0);
        SendMessageW(handle, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        // The repeat stands for another window that hears of the same end; the count stays at 1.
        SendMessageW(handle, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        EXPECT_EQ(delegate.session_ends, 1);
        backend->quit(0);
    });
    EXPECT_EQ(delegate.session_ends, 1);
}

// The test below finds entries by position, so the order here matters: menus 0, 1 and 2 are
// Archivo, Edición and Ver. A separator takes up a position too, which puts "Cerrar ventana" at 2
// within Archivo.
Menu program_menu()
{
    auto text = [](char const* id, char const* label, std::optional<Accelerator> accelerator) {
        return MenuEntry { TextItem { id, label, true, accelerator } };
    };
    auto standard = [](StandardKind kind, char const* label) { return MenuEntry { StandardItem { kind, label } }; };
    return Menu { {
        Submenu { "Archivo", true, { text("nueva", "Nueva conversación", parse_accelerator("CmdOrCtrl+N").value()),
            standard(StandardKind::Separator, ""), standard(StandardKind::CloseWindow, "Cerrar ventana") } },
        Submenu { "Edición", true, { standard(StandardKind::Copy, "Copiar") } },
        Submenu { "Ver", true, { text("recargar", "Recargar", parse_accelerator("CmdOrCtrl+R").value()),
            standard(StandardKind::Fullscreen, "Pantalla completa") } },
    } };
}

// Reads an entry by its position, not its command id. The buffer starts zeroed, so a failed read
// gives an empty string; text beyond 127 characters is cut. The shortcut is part of the text,
// after a tab.
std::wstring item_text(HMENU menu, UINT position)
{
    wchar_t text[128] {};
    GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
    return text;
}

// Changes the key state of the calling thread only, so it has to run on the thread that handles
// the keys. The whole table is read first so that the other keys keep their state; the high bit,
// 0x80, marks a key as down.
void hold_control(bool held)
{
    BYTE keys[256] {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = held ? 0x80 : 0;
    SetKeyboardState(keys);
}

// The fake's key calls return true when the window took the key and false when it was left to the
// page. The menu is set before the window is created, and the window is expected to carry it from
// the start.
TEST(WindowsBackend, MenuBarShowsShortcutsGreysFullScreenAndTakesItsKeysFromTheWebView)
{
    auto backend = WindowsBackend::create("velka-test", fake_web_view()).value();
    RecordingDelegate delegate;
    std::unique_ptr<Window> window;
    run_loop(*backend, delegate, [&] {
        ASSERT_TRUE(backend->set_app_menu(program_menu()));
        window = backend->create_window(main_window_attributes(), app_scheme_setup()).value();
        // The web view's controller comes through the loop.
        fake_webview2_settle();
        HMENU bar = GetMenu(static_cast<WindowsWindow&>(*window).handle());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(item_text(bar, 1), L"Edición");
        HMENU file = GetSubMenu(bar, 0);
        EXPECT_EQ(item_text(file, 0), L"Nueva conversación\tCtrl+N");
        EXPECT_EQ(item_text(file, 2), L"Cerrar ventana\tAlt+F4");
        EXPECT_EQ(item_text(GetSubMenu(bar, 1), 0), L"Copiar\tCtrl+C");
        HMENU view = GetSubMenu(bar, 2);
        EXPECT_TRUE(GetMenuState(view, 1, MF_BYPOSITION) & MF_GRAYED);
        EXPECT_FALSE(GetMenuState(view, 0, MF_BYPOSITION) & MF_GRAYED);
        // The client area keeps its size under the menu bar.
        EXPECT_EQ(window->inner_size().value(), physical_inner_size({ 1180, 820 }, { 420, 560 }, window->scale_factor().value()));

        // Control stays down for all the key events up to the release below. The later N without
        // it must go to the page, which shows that the modifier is looked at and not just the
        // letter.
        hold_control(true);
        EXPECT_TRUE(fake_webview2_key_down('N'));
        EXPECT_TRUE(fake_webview2_key_down('R'));
        // Holding the key repeats its key-down: the command runs once, the repeats reach the
        // page no more than the first; the key's release is no command.
        EXPECT_TRUE(fake_webview2_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 'R', 1));
        EXPECT_TRUE(fake_webview2_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 'R', 1));
        EXPECT_FALSE(fake_webview2_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP, 'R', 0));
        // The edit keys stay with the page, which does the editing itself.
        EXPECT_FALSE(fake_webview2_key_down('C'));
        hold_control(false);
        EXPECT_FALSE(fake_webview2_key_down('N'));
        // Posted instead of called, so that it comes behind any work the key presses have already
        // posted.
        backend->post([&] { backend->quit(0); });
    });
    // One entry for N and one for R, although R went down three times: the two repeats were taken
    // from the page without running the command again. Ctrl+C leaves no entry.
    std::vector<std::string> const expected { "nueva", "recargar" };
    EXPECT_EQ(delegate.menu_events, expected);
}

}
}
