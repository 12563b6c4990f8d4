/*
 * Keeps one notification-area icon with its hidden window, popup menu and balloon. create() stores
 * the object in the window before adding the icon, so the shell's messages arrive through
 * procedure() in handle_message(), which turns them into tray events, menus or the end of a
 * balloon. Two flags remember mouse clicks so that the selection or context-menu message that
 * follows a click does not act twice. A chosen menu command goes to the backend, and events go to
 * its delegate.
 */
#include "platform/windows/windows_tray.h"
#include "platform/windows/native_icon.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_backend.h"

#include <shellapi.h>
#include <windowsx.h>

#include <utility>

namespace velka::platform::windows_backend {

// The message through which the shell reports pointer events over the icon.
static constexpr UINT tray_callback_message = WM_APP + 10;
// Each window carries one icon.
static constexpr UINT tray_icon_number = 1;

// The shell knows the icon by window and number together, so adding, changing and deleting must
// all start from this same pair.
static NOTIFYICONDATAW icon_data(HWND window)
{
    NOTIFYICONDATAW data { .cbSize = sizeof(NOTIFYICONDATAW) };
    data.hWnd = window;
    data.uID = tray_icon_number;
    return data;
}

template<std::size_t size>
static void copy_text(wchar_t (&target)[size], std::wstring const& text)
{
    // One place is kept for the terminator: a text of 200 units for the 128 of szTip is cut to
    // 127, and the null goes to index 127.
    std::size_t const length = std::min(text.size(), size - 1);
    text.copy(target, length);
    target[length] = L'\0';
}

WindowsTray::WindowsTray(WindowsBackend& backend, TrayIcon const& tray, UINT first_command)
    : m_backend(backend)
    , m_id(tray.id)
    , m_tooltip(widen(tray.tooltip))
    , m_menu_on_left_click(tray.menu_on_left_click)
    , m_menu(make_native_menu_model(tray.menu, first_command))
{
}

Result<std::unique_ptr<WindowsTray>> WindowsTray::create(WindowsBackend& backend, TrayIcon const& tray, UINT first_command)
{
    std::unique_ptr<WindowsTray> created(new WindowsTray(backend, tray, first_command));
    std::wstring const class_name = backend.window_class() + L"-tray";
    WNDCLASSEXW window_class { .cbSize = sizeof(WNDCLASSEXW) };
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = backend.module();
    window_class.lpszClassName = class_name.c_str();
    // A second tray meets the class the first one registered, which is as good as registering it.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return system_failure("cannot register the tray's window class", GetLastError());
    // A hidden top-level window, not a message-only one: the taskbar's restart is broadcast to
    // top-level windows only.
    created->m_window = CreateWindowExW(WS_EX_TOOLWINDOW, class_name.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
        backend.module(), nullptr);
    if (!created->m_window)
        return system_failure("cannot create the tray's window", GetLastError());
    // The address stays valid when the unique_ptr is moved to the caller. Messages sent during the
    // window's creation come before this and get the default handling.
    SetWindowLongPtrW(created->m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created.get()));
    created->m_taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    if (tray.icon)
        created->m_icon = icon_from_image(*tray.icon);
    // On failure the destructor of created takes down the window and the icon image.
    TRY(created->add_icon());
    return created;
}

WindowsTray::~WindowsTray()
{
    // The watcher of an open balloon hears that it is gone while the tray is still whole.
    end_balloon(BalloonOutcome::Gone);
    auto data = icon_data(m_window);
    Shell_NotifyIconW(NIM_DELETE, &data);
    if (m_window) {
        // Cleared first, so that the messages DestroyWindow sends no longer reach this object.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
    if (m_icon)
        DestroyIcon(m_icon);
}

Result<> WindowsTray::add_icon()
{
    auto data = icon_data(m_window);
    // Under version 4 the shell does not show the standard tooltip unless NIF_SHOWTIP asks for it.
    data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP | (m_icon ? NIF_ICON : 0);
    data.uCallbackMessage = tray_callback_message;
    data.hIcon = m_icon;
    copy_text(data.szTip, m_tooltip);
    if (!Shell_NotifyIconW(NIM_ADD, &data))
        return failure("the notification area refused the icon");
    // The version belongs to the added icon, so it is set again after each add. handle_message()
    // reads its parameters in the version 4 layout.
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    return {};
}

void WindowsTray::report(TrayEvent const& event)
{
    // Events that come while the backend has no delegate are dropped.
    if (auto* delegate = m_backend.delegate())
        delegate->on_tray_event(m_id, event);
}

// The icon's own window comes to the front first, so that the menu closes when the user clicks
// elsewhere; the menu's bottom-left corner is at the pointer.
void WindowsTray::show_menu(int x, int y)
{
    if (m_menu.actions.empty())
        return;
    HMENU menu = build_native_menu(m_menu, NativeMenuKind::Popup);
    if (!menu)
        return;
    SetForegroundWindow(m_window);
    // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu was dismissed,
    // instead of posting WM_COMMAND. Messages are still dispatched while the menu is open, so
    // handle_message() can be entered again before this returns.
    UINT const command = static_cast<UINT>(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON
            | TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0, m_window, nullptr));
    // Lets the menu close properly when the user dismisses it (a known requirement of popup
    // menus on hidden windows).
    PostMessageW(m_window, WM_NULL, 0, 0);
    // The popup is attached to no window, so nothing else would free it. The command is a plain
    // number and outlives it.
    DestroyMenu(menu);
    if (command != 0)
        m_backend.run_menu_command(command, nullptr);
}

LRESULT CALLBACK WindowsTray::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* tray = reinterpret_cast<WindowsTray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!tray)
        return DefWindowProcW(window, message, wparam, lparam);
    return tray->handle_message(message, wparam, lparam);
}

LRESULT WindowsTray::handle_message(UINT message, WPARAM wparam, LPARAM lparam)
{
    // The test for 0 matters: a failed registration gives 0, which is also WM_NULL, the message
    // show_menu() posts to this window.
    if (message == m_taskbar_created && m_taskbar_created != 0) {
        // A restarted taskbar has forgotten every icon.
        (void)add_icon();
        return 0;
    }
    if (message != tray_callback_message)
        return DefWindowProcW(m_window, message, wparam, lparam);
    // Version 4: the event in the low word of lparam, the anchor point in wparam.
    int const x = GET_X_LPARAM(wparam);
    // Both coordinates are signed, for monitors left of or above the main one: a low word of
    // 0xFF38 is -200, not 65336.
    int const y = GET_Y_LPARAM(wparam);
    auto click = [this](MouseButton button, ButtonState state) { report(TrayEvent { TrayEventKind::Click, button, state }); };
    switch (LOWORD(lparam)) {
    case WM_LBUTTONDOWN:
        m_left_click_seen = false;
        click(MouseButton::Left, ButtonState::Down);
        break;
    case WM_LBUTTONUP:
        // Set before the menu opens, because the NIN_SELECT that follows the click may arrive
        // while the menu is still up.
        m_left_click_seen = true;
        click(MouseButton::Left, ButtonState::Up);
        if (m_menu_on_left_click)
            show_menu(x, y);
        break;
    // The icon chosen with the keyboard (Space or Enter): what a left click does.
    case NIN_SELECT:
    case NIN_KEYSELECT:
        // After a mouse click the flag is true: it is cleared and nothing more happens, as the
        // click was already reported. From the keyboard it is false, and a press and a release are
        // reported in its place.
        if (std::exchange(m_left_click_seen, false))
            break;
        click(MouseButton::Left, ButtonState::Down);
        click(MouseButton::Left, ButtonState::Up);
        if (m_menu_on_left_click)
            show_menu(x, y);
        break;
    case WM_RBUTTONDOWN:
        m_right_click_seen = false;
        click(MouseButton::Right, ButtonState::Down);
        break;
    case WM_RBUTTONUP:
        // Set before the menu for the same reason as with the left button; here it is
        // WM_CONTEXTMENU that follows.
        m_right_click_seen = true;
        click(MouseButton::Right, ButtonState::Up);
        show_menu(x, y);
        break;
    // The menu asked for with the keyboard (Shift+F10, the menu key).
    case WM_CONTEXTMENU:
        if (!std::exchange(m_right_click_seen, false))
            show_menu(x, y);
        break;
    case WM_MBUTTONDOWN:
        click(MouseButton::Middle, ButtonState::Down);
        break;
    case WM_MBUTTONUP:
        click(MouseButton::Middle, ButtonState::Up);
        break;
    case WM_LBUTTONDBLCLK:
        // Windows sends this in place of the second press, so a double click is reported as Down,
        // Up, DoubleClick, Up.
        report(TrayEvent { TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Up });
        break;
    case WM_RBUTTONDBLCLK:
        report(TrayEvent { TrayEventKind::DoubleClick, MouseButton::Right, ButtonState::Up });
        break;
    case WM_MBUTTONDBLCLK:
        report(TrayEvent { TrayEventKind::DoubleClick, MouseButton::Middle, ButtonState::Up });
        break;
    case WM_MOUSEMOVE:
        // The first move over the icon stands for entering it; Enter is not reported again until a
        // Leave has been.
        if (!m_pointer_over) {
            m_pointer_over = true;
            report(TrayEvent { TrayEventKind::Enter });
        }
        report(TrayEvent { TrayEventKind::Move });
        break;
    // The shell's hover popup closes when the pointer leaves the icon.
    case NIN_POPUPCLOSE:
        if (m_pointer_over) {
            m_pointer_over = false;
            report(TrayEvent { TrayEventKind::Leave });
        }
        break;
    case NIN_BALLOONUSERCLICK:
        end_balloon(BalloonOutcome::Clicked);
        break;
    case NIN_BALLOONTIMEOUT:
    case NIN_BALLOONHIDE:
        end_balloon(BalloonOutcome::Gone);
        break;
    default:
        break;
    }
    return 0;
}

void WindowsTray::end_balloon(BalloonOutcome outcome)
{
    // Emptied before the call, so a watcher hears one outcome at most, and one that shows a new
    // balloon does not end itself again.
    if (auto watcher = std::exchange(m_balloon_watcher, nullptr))
        watcher(outcome);
}

Result<> WindowsTray::show_balloon(std::string const& title, std::string const& text, bool silent, BalloonWatcher watcher)
{
    // One balloon is watched at a time: the earlier one's watcher hears that it is gone before the
    // new one is shown.
    end_balloon(BalloonOutcome::Gone);
    auto data = icon_data(m_window);
    data.uFlags = NIF_INFO;
    copy_text(data.szInfoTitle, widen(title));
    copy_text(data.szInfo, widen(text));
    data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON | (silent ? NIIF_NOSOUND : 0);
    // Without an icon of its own the tray uses the system's information icon. This replaces the
    // whole value, so the silent flag is given again.
    if (!m_icon)
        data.dwInfoFlags = NIIF_INFO | (silent ? NIIF_NOSOUND : 0);
    if (!Shell_NotifyIconW(NIM_MODIFY, &data))
        return failure("the notification area refused the balloon");
    // Kept only once the shell has taken the balloon; the watcher of a refused one is dropped
    // without being called.
    m_balloon_watcher = std::move(watcher);
    return {};
}

}
