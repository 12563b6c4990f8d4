#pragma once

#include "platform/backend.h"
#include "platform/windows/native_menu.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace velka::platform::windows_backend {

class WindowsBackend;

// One notification-area icon (Shell_NotifyIconW, version 4) on a hidden window of its own, which
// receives its pointer events and shows its menu.
class WindowsTray {
public:
    static Result<std::unique_ptr<WindowsTray>> create(WindowsBackend&, TrayIcon const&, UINT first_command);
    ~WindowsTray();

    NativeMenuModel const& menu() const { return m_menu; }
    HWND handle() const { return m_window; }

    // The outcome of a balloon: the user clicked it, or it went away without a click.
    enum class BalloonOutcome {
        Clicked,
        Gone,
    };
    using BalloonWatcher = std::function<void(BalloonOutcome)>;
    // Shows a balloon on the icon; a newer balloon replaces it (the older one counts as gone).
    // The watcher runs on the main thread, once.
    Result<> show_balloon(std::string const& title, std::string const& text, bool silent, BalloonWatcher);

private:
    WindowsTray(WindowsBackend&, TrayIcon const&, UINT first_command);
    static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle_message(UINT, WPARAM, LPARAM);
    Result<> add_icon();
    void report(TrayEvent const&);
    void show_menu(int x, int y);
    void end_balloon(BalloonOutcome);

    WindowsBackend& m_backend;
    std::string m_id;
    std::wstring m_tooltip;
    bool m_menu_on_left_click;
    NativeMenuModel m_menu;
    HWND m_window { nullptr };
    HICON m_icon { nullptr };
    UINT m_taskbar_created { 0 };
    bool m_pointer_over { false };
    // A version-4 icon hears of a mouse click twice: as the button's message, then as the
    // selection (NIN_SELECT) or the menu request (WM_CONTEXTMENU) that the keyboard sends alone.
    bool m_left_click_seen { false };
    bool m_right_click_seen { false };
    BalloonWatcher m_balloon_watcher;
};

}
