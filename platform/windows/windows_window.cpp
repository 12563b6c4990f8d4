#include "platform/windows/windows_window.h"
#include "platform/shared/window_placement.h"
#include "platform/windows/native_icon.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_backend.h"
#include "platform/windows/windows_web_view.h"

#include <shellscalingapi.h>

#include <cmath>

namespace velka::platform::windows_backend {

static constexpr DWORD undecorated_style = WS_POPUP | WS_CLIPCHILDREN;

// Serves creation, when there is no window yet whose DPI could be asked for. On failure it answers
// 96, which makes the scale 1.
static UINT monitor_dpi(HMONITOR monitor)
{
    UINT dpi_x = USER_DEFAULT_SCREEN_DPI;
    UINT dpi_y = USER_DEFAULT_SCREEN_DPI;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)))
        return USER_DEFAULT_SCREEN_DPI;
    return dpi_x;
}

static PhysicalRect rect_of(RECT const& r)
{
    return { { r.left, r.top }, { static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top) } };
}

WindowsWindow::WindowsWindow(WindowsBackend& backend, WindowAttributes const& attributes)
    : m_backend(backend)
    , m_label(attributes.label)
    , m_resizable(attributes.resizable)
    , m_min_inner_size(attributes.min_inner_size)
    , m_max_inner_size(attributes.max_inner_size)
{
}

// A window that is not resizable loses the sizing border and the maximize box but keeps its
// caption, system menu and minimize box.
DWORD WindowsWindow::decorated_style() const
{
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    if (!m_resizable)
        style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    return style;
}

// Adds frame and menu bar around a client area. Once the window exists its live style is read, so
// a change made by set_decorations counts at once. The menu is judged by m_menu_bar, which must
// therefore be set before this is called.
SIZE WindowsWindow::outer_size_for(PhysicalSize inner, UINT dpi) const
{
    RECT rect { 0, 0, static_cast<LONG>(inner.width), static_cast<LONG>(inner.height) };
    DWORD const style = m_window ? static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_STYLE)) : decorated_style();
    AdjustWindowRectExForDpi(&rect, style, m_menu_bar != nullptr, 0, dpi);
    return { rect.right - rect.left, rect.bottom - rect.top };
}

Result<std::unique_ptr<WindowsWindow>> WindowsWindow::create(WindowsBackend& backend, WindowAttributes const& attributes,
    WebViewSetup const& setup)
{
    std::unique_ptr<WindowsWindow> window(new WindowsWindow(backend, attributes));
    // Made before any size is worked out, because outer_size_for adds the height of a menu bar
    // only when there is one.
    window->m_menu_bar = backend.make_menu_bar();

    // The window is given no position of its own: it opens on the primary display, at its scale.
    HMONITOR const primary = MonitorFromPoint(POINT { 0, 0 }, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO monitor { .cbSize = sizeof(MONITORINFO) };
    GetMonitorInfoW(primary, &monitor);
    UINT const dpi = monitor_dpi(primary);
    double const scale = static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI;
    PhysicalSize const inner = physical_inner_size(attributes.inner_size, attributes.min_inner_size.value_or(LogicalSize {}), scale);
    SIZE const outer = window->outer_size_for(inner, dpi);
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    if (attributes.centered) {
        // What the frame adds around the client area: an outer size of 816 by 639 for an inner 800
        // by 600 gives extents of 16 and 39. Centering uses the work area, which leaves out the
        // taskbar.
        FrameExtents const frame { outer.cx - static_cast<LONG>(inner.width), outer.cy - static_cast<LONG>(inner.height) };
        auto const position = centered_position(rect_of(monitor.rcWork), frame, inner);
        x = position.x;
        y = position.y;
    }
    DWORD const style = attributes.decorations ? window->decorated_style() : undecorated_style;
    // The last argument comes back as lpCreateParams in WM_NCCREATE, so m_window is already set
    // while this call is still running and messages sent during it are handled by the object.
    HWND handle = CreateWindowExW(0, backend.window_class().c_str(), widen(attributes.title).c_str(), style, x, y, outer.cx,
        outer.cy, nullptr, window->m_menu_bar, backend.module(), window.get());
    if (!handle) {
        // The exchange leaves null behind, so that the destructor does not destroy the same menu
        // again.
        if (window->m_menu_bar)
            DestroyMenu(std::exchange(window->m_menu_bar, nullptr));
        return system_failure("cannot create the window", GetLastError());
    }
    if (attributes.icon) {
        // One icon serves both sizes. WM_SETICON does not pass ownership, so the handle is kept
        // and destroyed after the window.
        window->m_big_icon = icon_from_image(*attributes.icon);
        if (window->m_big_icon) {
            SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->m_big_icon));
            SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->m_big_icon));
        }
    }

    RECT client {};
    GetClientRect(handle, &client);
    auto web_view = WebViewHost::create(backend, *window, setup, attributes.url, attributes.stopped_url);
    // Returning drops the unique_ptr, and the destructor then destroys the native window without a
    // WindowDestroyed event.
    if (!web_view)
        return failure(web_view.error());
    window->m_web_view = std::move(*web_view);
    // A WM_SIZE that came during creation found no web view, so the first bounds are given here.
    // The host remembers them until its controller arrives.
    window->m_web_view->set_bounds(client);

    // Done after the web view is in place, so that the WM_SIZE this causes resizes it too. A
    // failure is ignored and the window opens at its ordinary size.
    if (attributes.fullscreen)
        (void)window->set_fullscreen(true);
    if (attributes.visible) {
        int const show = attributes.maximized ? SW_SHOWMAXIMIZED : attributes.focused ? SW_SHOW : SW_SHOWNOACTIVATE;
        ShowWindow(handle, show);
        if (attributes.focused)
            SetForegroundWindow(handle);
    } else if (attributes.maximized) {
        // Maximized but hidden: the placement says so, for when it is shown.
        WINDOWPLACEMENT placement { .length = sizeof(WINDOWPLACEMENT) };
        // Read first, so that writing the placement back keeps the restored rectangle as it is.
        GetWindowPlacement(handle, &placement);
        placement.showCmd = SW_HIDE;
        placement.flags |= WPF_RESTORETOMAXIMIZED;
        SetWindowPlacement(handle, &placement);
    }
    return window;
}

WindowsWindow::~WindowsWindow()
{
    m_backend.forget_window(this);
    m_backend.forget_taskbar_button(m_window);
    if (m_web_view)
        m_web_view->close();
    if (!m_destroyed && m_window) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    } else if (m_menu_bar && !m_window) {
        DestroyMenu(m_menu_bar);
    }
    if (m_big_icon)
        DestroyIcon(m_big_icon);
}

// Does nothing for a null menu or when the window already has one; the given menu is then not
// taken over.
void WindowsWindow::set_menu_bar(HMENU menu)
{
    if (!menu || m_menu_bar)
        return;
    // The client area keeps its size: the window grows by the menu bar.
    RECT client {};
    // Measured before SetMenu, which takes the menu's height out of the client area. A maximized
    // or fullscreen window keeps its outer size, so there the client area does shrink.
    GetClientRect(m_window, &client);
    m_menu_bar = menu;
    SetMenu(m_window, menu);
    if (!IsZoomed(m_window) && !m_fullscreen) {
        SIZE const outer = outer_size_for({ static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom) },
            GetDpiForWindow(m_window));
        SetWindowPos(m_window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Without a delegate the event is dropped.
void WindowsWindow::deliver(WindowEvent const& event)
{
    if (auto* delegate = m_backend.delegate())
        delegate->on_window_event(m_label, event);
}

LRESULT CALLBACK WindowsWindow::procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* creation = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* window = static_cast<WindowsWindow*>(creation->lpCreateParams);
        window->m_window = handle;
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<WindowsWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    // Some messages come before WM_NCCREATE, such as the first WM_GETMINMAXINFO, and some after
    // WM_DESTROY has cleared the pointer, such as WM_NCDESTROY. They have no object to go to.
    if (!window)
        return DefWindowProcW(handle, message, wparam, lparam);
    return window->handle_message(message, wparam, lparam);
}

LRESULT WindowsWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        UINT const dpi = GetDpiForWindow(m_window);
        double const scale = static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI;
        auto physical = [scale](LogicalSize size) {
            return PhysicalSize { static_cast<std::uint32_t>(std::lround(size.width * scale)),
                static_cast<std::uint32_t>(std::lround(size.height * scale)) };
        };
        if (m_min_inner_size) {
            SIZE const outer = outer_size_for(physical(*m_min_inner_size), dpi);
            limits->ptMinTrackSize = { outer.cx, outer.cy };
        }
        if (m_max_inner_size) {
            SIZE const outer = outer_size_for(physical(*m_max_inner_size), dpi);
            limits->ptMaxTrackSize = { outer.cx, outer.cy };
        }
        return 0;
    }
    case WM_DPICHANGED: {
        auto const* suggested = reinterpret_cast<RECT const*>(lparam);
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
            suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_MOVING:
        if (m_web_view)
            m_web_view->window_moved();
        break;
    case WM_MOVE: {
        if (m_web_view)
            m_web_view->window_moved();
        RECT outer {};
        GetWindowRect(m_window, &outer);
        PhysicalPosition const position { outer.left, outer.top };
        if (position != m_last_position) {
            m_last_position = position;
            deliver(WindowMoved { position });
        }
        return 0;
    }
    case WM_SIZE: {
        RECT client {};
        GetClientRect(m_window, &client);
        if (m_web_view) {
            m_web_view->set_bounds(client);
            // A minimized web view need not draw.
            m_web_view->set_visible(wparam != SIZE_MINIMIZED);
        }
        PhysicalSize const size { static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom) };
        if (size != m_last_size) {
            m_last_size = size;
            deliver(WindowResized { size });
        }
        return 0;
    }
    case WM_TIMER:
        if (m_web_view)
            m_web_view->on_timer(wparam);
        return 0;
    case WM_SETFOCUS:
        if (m_web_view)
            m_web_view->focus();
        return 0;
    case WM_COMMAND:
        // Menus and accelerators send no control handle.
        if (lparam == 0) {
            m_backend.run_menu_command(LOWORD(wparam), m_window);
            return 0;
        }
        break;
    // Nothing of this program holds the session up.
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // Every top-level window hears it; the backend tells the program once.
        if (wparam)
            m_backend.end_session();
        return 0;
    case WM_CLOSE:
        deliver(WindowCloseRequested {});
        DestroyWindow(m_window);
        return 0;
    case WM_DESTROY: {
        m_destroyed = true;
        m_backend.forget_taskbar_button(m_window);
        if (m_web_view)
            m_web_view->close();
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        // The shell drops the window object while handling this event: nothing of it may be
        // touched afterwards.
        deliver(WindowDestroyed {});
        return 0;
    }
    default:
        if (m_backend.taskbar_message(m_window, message))
            return 0;
        break;
    }
    return DefWindowProcW(m_window, message, wparam, lparam);
}

void WindowsWindow::evaluate_script(std::string const& script)
{
    if (m_web_view)
        m_web_view->evaluate_script(script);
}

Result<> WindowsWindow::unminimize()
{
    // SW_RESTORE would also bring a maximized window back to its normal size, so it is sent only
    // to a minimized one.
    if (IsIconic(m_window))
        ShowWindow(m_window, SW_RESTORE);
    return {};
}

Result<> WindowsWindow::show()
{
    if (!IsWindowVisible(m_window))
        ShowWindow(m_window, SW_SHOW);
    return {};
}

Result<> WindowsWindow::hide()
{
    ShowWindow(m_window, SW_HIDE);
    return {};
}

Result<> WindowsWindow::set_focus()
{
    // A hidden or minimized window is left as it is, and success is still reported. A window
    // already in front is skipped too, so the keyboard focus inside it does not move.
    if (!IsWindowVisible(m_window) || IsIconic(m_window) || GetForegroundWindow() == m_window)
        return {};
    SetForegroundWindow(m_window);
    // Leads to WM_SETFOCUS, which passes the keyboard on to the web view.
    SetFocus(m_window);
    return {};
}

Result<> WindowsWindow::minimize()
{
    ShowWindow(m_window, SW_MINIMIZE);
    return {};
}

Result<> WindowsWindow::maximize()
{
    ShowWindow(m_window, SW_MAXIMIZE);
    return {};
}

// Success means only that the request was queued; the window is still there when this returns.
Result<> WindowsWindow::request_close()
{
    // Posted, as a click on the close button is: the caller may still hold the window.
    if (!PostMessageW(m_window, WM_CLOSE, 0, 0))
        return system_failure("cannot ask the window to close", GetLastError());
    return {};
}

Result<> WindowsWindow::set_decorations(bool decorated)
{
    // Leaving fullscreen puts the saved style back, which would undo a change made meanwhile.
    if (m_fullscreen)
        return failure("a fullscreen window has no decorations to change");
    // The whole style is replaced below, so the visible bit has to be carried over or a shown
    // window would lose it.
    LONG_PTR const visible = GetWindowLongPtrW(m_window, GWL_STYLE) & WS_VISIBLE;
    SetWindowLongPtrW(m_window, GWL_STYLE, (decorated ? decorated_style() : undecorated_style) | visible);
    // A new style shows in the frame only after SWP_FRAMECHANGED. The outer rectangle stays, so
    // the client area grows or shrinks by the frame.
    SetWindowPos(m_window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return {};
}

Result<> WindowsWindow::set_fullscreen(bool fullscreen)
{
    if (fullscreen == m_fullscreen)
        return {};
    if (fullscreen) {
        MONITORINFO monitor { .cbSize = sizeof(MONITORINFO) };
        // Both reads come before the first change, so a failure leaves the window as it was.
        if (!GetWindowPlacement(m_window, &m_placement_before_fullscreen)
            || !GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &monitor))
            return system_failure("cannot make the window fullscreen", GetLastError());
        m_style_before_fullscreen = GetWindowLongPtrW(m_window, GWL_STYLE);
        m_fullscreen = true;
        // Only detached: m_menu_bar keeps the handle for the way back.
        SetMenu(m_window, nullptr);
        SetWindowLongPtrW(m_window, GWL_STYLE, (m_style_before_fullscreen & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
        // The whole display, taskbar included, unlike the work area used for centering.
        RECT const& area = monitor.rcMonitor;
        SetWindowPos(m_window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
            SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        return {};
    }
    m_fullscreen = false;
    // Style and menu return before the placement, which also brings back a maximized state.
    SetWindowLongPtrW(m_window, GWL_STYLE, m_style_before_fullscreen);
    SetMenu(m_window, m_menu_bar);
    SetWindowPlacement(m_window, &m_placement_before_fullscreen);
    SetWindowPos(m_window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    return {};
}

Result<> WindowsWindow::set_outer_position(PhysicalPosition position)
{
    if (!SetWindowPos(m_window, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        return system_failure("cannot move the window", GetLastError());
    return {};
}

Result<> WindowsWindow::set_inner_size(PhysicalSize size)
{
    if (size.width == 0 || size.height == 0)
        return failure("a window cannot have an empty size");
    SIZE const outer = outer_size_for(size, GetDpiForWindow(m_window));
    if (!SetWindowPos(m_window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
        return system_failure("cannot resize the window", GetLastError());
    return {};
}

Result<bool> WindowsWindow::is_maximized() const { return IsZoomed(m_window) != 0; }
Result<bool> WindowsWindow::is_minimized() const { return IsIconic(m_window) != 0; }
Result<bool> WindowsWindow::is_visible() const { return IsWindowVisible(m_window) != 0; }
Result<bool> WindowsWindow::is_fullscreen() const { return m_fullscreen; }

Result<bool> WindowsWindow::is_decorated() const
{
    // WS_CAPTION is made of two bits, so both must be present; a border alone does not count. A
    // fullscreen window answers false, since its caption bits were taken out.
    return (GetWindowLongPtrW(m_window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
}

Result<PhysicalSize> WindowsWindow::inner_size() const
{
    RECT client {};
    if (!GetClientRect(m_window, &client))
        return system_failure("cannot read the window's size", GetLastError());
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    return PhysicalSize { static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom) };
}

Result<PhysicalPosition> WindowsWindow::outer_position() const
{
    RECT outer {};
    if (!GetWindowRect(m_window, &outer))
        return system_failure("cannot read the window's position", GetLastError());
    return PhysicalPosition { outer.left, outer.top };
}

Result<double> WindowsWindow::scale_factor() const
{
    // 144 DPI gives 1.5, and 96 gives 1.
    return static_cast<double>(GetDpiForWindow(m_window)) / USER_DEFAULT_SCREEN_DPI;
}

std::string WindowsWindow::current_url() const
{
    return m_web_view ? m_web_view->current_url() : std::string();
}

}
