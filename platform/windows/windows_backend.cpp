/*
 * Prepares the process for windows, COM and toasts, then runs the main thread's message loop and
 * routes menu commands, shortcuts, quitting and session end to the delegate or the right window. A
 * hidden message-only window carries work between threads: post queues a function under a lock and
 * wakes the loop, and dispatch_procedure runs the queue on the main thread. create must succeed
 * before run, and the delegate is known only while run lasts. Trays, notifications and the badge
 * are owned here, whereas windows belong to their callers and are only tracked by pointer.
 */
#include "platform/windows/windows_backend.h"
#include "platform/shared/icon_conversion.h"
#include "platform/windows/native_icon.h"
#include "platform/windows/shell_execute.h"
#include "platform/windows/system_error.h"
#include "platform/windows/taskbar_badge.h"
#include "platform/windows/toast_activator.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_instance_channel.h"
#include "platform/windows/windows_notifications.h"
#include "platform/windows/windows_tray.h"
#include "platform/windows/windows_scripts.h"
#include "platform/windows/windows_window.h"

#include <windows.h>
#include <commctrl.h>
#include <knownfolders.h>
#include <ole2.h>
#include <shellscalingapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

namespace velka::platform::windows_backend {

// The hidden window's messages: run the posted work, tell the delegate that the loop runs.
static constexpr UINT run_posted_message = WM_APP + 1;
static constexpr UINT ready_message = WM_APP + 2;
// The icon group that the executable's resources carry.
static constexpr WORD program_icon_group = 32512;
// IDC_ARROW in its wide form (the header's macro follows UNICODE, which this build leaves unset).
static wchar_t const* const arrow_cursor = MAKEINTRESOURCEW(32512);

// Loaded without LR_SHARED, so each call yields a new handle that its caller owns; null when the
// resource cannot be loaded.
static HICON load_program_icon(HINSTANCE module, int width, int height)
{
    return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(program_icon_group), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
}

// The boot page's background in dark mode: the window shows it until the web view paints, where
// the system's window colour would flash white.
static constexpr COLORREF dark_background = RGB(0x0B, 0x0B, 0x0B);

// A missing value, or one that is not a DWORD, counts as light mode; only a stored 0 means dark.
bool system_uses_dark_mode()
{
    DWORD light = 1;
    DWORD size = sizeof light;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
            L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size)
        != ERROR_SUCCESS)
        return false;
    return light == 0;
}

// With with_icon the class gets what a visible window needs: cursor, background and icons. The
// message window's class goes without them.
static Result<> register_window_class(HINSTANCE module, std::wstring const& name, WNDPROC procedure, bool with_icon)
{
    WNDCLASSEXW window_class { .cbSize = sizeof(WNDCLASSEXW) };
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = name.c_str();
    if (with_icon) {
        // A change of width or height repaints the whole client area, not just the newly exposed
        // strip.
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.hCursor = LoadCursorW(nullptr, arrow_cursor);
        // The system deletes the class's brush with the class.
        window_class.hbrBackground = system_uses_dark_mode() ? CreateSolidBrush(dark_background)
                                                             : reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        window_class.hIcon = load_program_icon(module, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
        window_class.hIconSm = load_program_icon(module, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    }
    // An existing class counts as success, so a second backend in the same process can reuse the
    // name; the first registration's procedure, brush and icons then stay in force.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return system_failure("cannot register the window class", GetLastError());
    return {};
}

WindowsBackend::WindowsBackend(HINSTANCE module, std::string const& program_name, WindowsBackendOptions options)
    : m_module(module)
    , m_options(std::move(options))
    , m_window_class(widen(program_name))
{
}

Result<std::unique_ptr<WindowsBackend>> WindowsBackend::create(std::string const& program_name, WindowsBackendOptions options)
{
    // The identity that the installers give the Start menu's shortcut: the running window and the
    // pinned shortcut share one taskbar button, and toasts are attributed to it. It must be set
    // before the process shows anything.
    SetCurrentProcessExplicitAppUserModelID(widen(program_name).c_str());
    // The manifest says the same; a process started without it (the tests) gets it here.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    INITCOMMONCONTROLSEX controls { sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);

    // From here on an early return destroys the backend, whose destructor undoes only the steps
    // already recorded in its members.
    std::unique_ptr<WindowsBackend> backend(new WindowsBackend(GetModuleHandleW(nullptr), program_name, std::move(options)));
    // The web view, the clipboard and drag and drop need a single-threaded apartment.
    HRESULT const ole = OleInitialize(nullptr);
    // S_FALSE, for an apartment that is already initialized, passes this test as it should: it too
    // needs a matching OleUninitialize, which the flag below records.
    if (FAILED(ole))
        return system_failure("cannot initialize COM", static_cast<unsigned long>(ole));
    backend->m_ole_initialized = true;
    // Comes after OleInitialize because registering a class object needs COM. A failed
    // registration leaves the pointer null and does not stop the start.
    if (backend->m_options.toast_activator)
        backend->register_toast_activator(*backend->m_options.toast_activator);

    TRY(register_window_class(backend->m_module, backend->m_window_class, WindowsWindow::procedure, true));
    std::wstring const dispatch_class = backend->m_window_class + L"-dispatch";
    TRY(register_window_class(backend->m_module, dispatch_class, dispatch_procedure, false));
    // A child of HWND_MESSAGE is never visible and receives no broadcasts; it exists only to be
    // posted to.
    backend->m_dispatch_window = CreateWindowExW(0, dispatch_class.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
        backend->m_module, nullptr);
    if (!backend->m_dispatch_window)
        return system_failure("cannot create the message window", GetLastError());
    // Messages that arrive during CreateWindowExW still find a null pointer here, and
    // dispatch_procedure leaves those to the default procedure.
    SetWindowLongPtrW(backend->m_dispatch_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(backend.get()));
    return backend;
}

// Windows sends the activation to the thread that registered the class, the main one, through
// its message loop; the windows come forward once the call has returned to the system.
void WindowsBackend::register_toast_activator(GUID const& clsid)
{
    m_toast_activator = ToastActivator::register_class(clsid, [this] {
        post([this] {
            for (auto* window : m_windows) {
                (void)window->unminimize();
                (void)window->show();
                (void)window->set_focus();
            }
        });
    });
}

WindowsBackend::~WindowsBackend()
{
    m_trays.clear();
    m_notifications.reset();
    // Its taskbar list and the activator's class are COM objects of this thread's apartment.
    m_taskbar_badge.reset();
    m_toast_activator.reset();
    if (m_instance_channel)
        m_instance_channel->release();
    if (m_accelerators)
        DestroyAcceleratorTable(m_accelerators);
    if (m_dispatch_window) {
        // Cleared before DestroyWindow, which sends messages to the procedure at once; they must
        // not reach a half-destroyed backend.
        SetWindowLongPtrW(m_dispatch_window, GWLP_USERDATA, 0);
        DestroyWindow(m_dispatch_window);
    }
    // Last, since the COM objects released above need the apartment, and skipped when
    // OleInitialize had not succeeded.
    if (m_ole_initialized)
        OleUninitialize();
}

static std::filesystem::path known_folder(KNOWNFOLDERID const& id)
{
    wchar_t* path = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = path;
    // The buffer has to be freed whether or not the call succeeded; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return folder;
}

std::string WindowsBackend::page_channel_script() const
{
    return scripts::page_channel_js;
}

// State goes to the roaming profile and any other kind to the local one. An unknown base gives an
// empty path rather than one relative to the current directory.
std::filesystem::path WindowsBackend::user_folder(UserFolder folder, std::string const& app_id) const
{
    // The web view keeps its caches inside its profile folder.
    auto const base = known_folder(folder == UserFolder::State ? FOLDERID_RoamingAppData : FOLDERID_LocalAppData);
    if (base.empty())
        return {};
    return base / widen(app_id);
}

// The bytes passed in go unused: the picture comes from the executable's own icon resource at the
// system's large icon size.
std::optional<Image> WindowsBackend::load_default_icon(std::span<std::uint8_t const>) const
{
    int const width = icon_metric_or_default(GetSystemMetrics(SM_CXICON));
    int const height = icon_metric_or_default(GetSystemMetrics(SM_CYICON));
    HICON icon = load_program_icon(m_module, width, height);
    if (!icon)
        return std::nullopt;
    // The pixels have to be read before the handle is destroyed on the next line.
    auto image = image_of_icon(icon);
    DestroyIcon(icon);
    return image;
}

LRESULT CALLBACK WindowsBackend::dispatch_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* backend = reinterpret_cast<WindowsBackend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (backend && message == run_posted_message) {
        backend->run_posted_work();
        return 0;
    }
    if (backend && message == ready_message) {
        // The delegate is null outside run, so a ready message handled then is swallowed without
        // effect.
        if (backend->m_delegate)
            backend->m_delegate->on_ready();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Work runs on the main thread in the order it was queued, and never inside this call. Three posts
// before the loop gets round to them send one message: only the first finds the queue empty.
void WindowsBackend::post(std::function<void()> work)
{
    bool first_in_queue = false;
    {
        std::scoped_lock guard(m_posted_work_lock);
        first_in_queue = m_posted_work.empty();
        m_posted_work.push_back(std::move(work));
    }
    // One message wakes the loop for everything queued until it runs.
    if (first_in_queue)
        PostMessageW(m_dispatch_window, run_posted_message, 0, 0);
}

void WindowsBackend::run_posted_work()
{
    // The queue is emptied under the lock but its items run outside it, so an item may itself call
    // post without a deadlock. What it posts lands in the now empty queue, sends a fresh message
    // and waits for the next round.
    std::deque<std::function<void()>> work;
    {
        std::scoped_lock guard(m_posted_work_lock);
        work.swap(m_posted_work);
    }
    for (auto& item : work)
        item();
}

WindowsWindow* WindowsBackend::window_of(HWND handle) const
{
    // The handle may be that of a child control; the tracked windows are top-level, so the search
    // starts from its root. Null when the root is not one of them.
    HWND const root = GetAncestor(handle, GA_ROOT);
    for (auto* window : m_windows) {
        if (window->handle() == root)
            return window;
    }
    return nullptr;
}

bool WindowsBackend::translate_accelerator(MSG& message)
{
    // Messages posted to the thread have no window and cannot be shortcuts.
    if (!m_accelerators || !message.hwnd)
        return false;
    auto* window = window_of(message.hwnd);
    // The key message may be aimed at a child, but the resulting command goes to the top-level
    // window, where menu commands are handled.
    return window && TranslateAcceleratorW(window->handle(), m_accelerators, &message);
}

int WindowsBackend::run(BackendDelegate& delegate)
{
    m_delegate = &delegate;
    // Posted rather than called, so on_ready runs from within the loop and can rely on it to
    // process what it posts.
    PostMessageW(m_dispatch_window, ready_message, 0, 0);
    // A quit requested before the loop started skips it altogether, and run returns the code given
    // to quit.
    if (!m_quit_requested) {
        m_loop_running = true;
        MSG message;
        // The loop ends when it takes the quit message (0): one left in the queue would end the
        // next loop at once. -1 is a failed call, with no message taken, and no end of the run.
        while (BOOL const taken = GetMessageW(&message, nullptr, 0, 0)) {
            if (taken == -1)
                continue;
            // A key already turned into a command must not be dispatched as well, or the focused
            // control would also receive it.
            if (translate_accelerator(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        m_loop_running = false;
    }
    // The quit is spent: a later run (tests run the loop several times) runs until its own.
    m_quit_requested = false;
    m_session_ending = false;
    m_delegate = nullptr;
    return m_exit_code;
}

void WindowsBackend::quit(int exit_code)
{
    // PostQuitMessage acts on the calling thread's queue, so a call from another thread is
    // repeated on the main one.
    if (!is_main_thread()) {
        post([this, exit_code] { quit(exit_code); });
        return;
    }
    m_exit_code = exit_code;
    m_quit_requested = true;
    // Without a running loop the quit message would linger and end a later loop; the flag above is
    // enough for run to notice.
    if (m_loop_running)
        PostQuitMessage(exit_code);
}

Result<std::unique_ptr<Window>> WindowsBackend::create_window(WindowAttributes const& attributes, WebViewSetup const& setup)
{
    auto window = TRY(WindowsWindow::create(*this, attributes, setup));
    // The pointer is not owned: the caller gets the window, and forget_window has to remove the
    // entry before the window is gone.
    m_windows.push_back(window.get());
    return std::unique_ptr<Window>(std::move(window));
}

void WindowsBackend::end_session()
{
    // The delegate hears of the session's end once per run, however many windows report it; run
    // resets the flag when it finishes.
    if (m_session_ending || !m_delegate)
        return;
    m_session_ending = true;
    m_delegate->on_session_end();
}

void WindowsBackend::forget_window(WindowsWindow* window)
{
    std::erase(m_windows, window);
}

static BOOL CALLBACK add_monitor(HMONITOR handle, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info { .cbSize = sizeof(MONITORINFO) };
    // A monitor that cannot be described is left out; returning TRUE keeps the enumeration going
    // for the others.
    if (!GetMonitorInfoW(handle, &info))
        return TRUE;
    UINT dpi_x = USER_DEFAULT_SCREEN_DPI;
    UINT dpi_y = USER_DEFAULT_SCREEN_DPI;
    // On failure the scale falls back to 1.0.
    if (FAILED(GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)))
        dpi_x = USER_DEFAULT_SCREEN_DPI;
    auto rect = [](RECT const& r) {
        return PhysicalRect { { r.left, r.top },
            { static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top) } };
    };
    // The scale is the horizontal DPI over 96, so 144 gives 1.5. Positions may be negative, for
    // instance left of the primary monitor, while sizes are differences: from -1920 to 0 is 1920
    // wide.
    reinterpret_cast<std::vector<Monitor>*>(data)->push_back(Monitor { rect(info.rcMonitor), rect(info.rcWork),
        static_cast<double>(dpi_x) / USER_DEFAULT_SCREEN_DPI, (info.dwFlags & MONITORINFOF_PRIMARY) != 0 });
    return TRUE;
}

std::vector<Monitor> WindowsBackend::monitors() const
{
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

Result<> WindowsBackend::set_app_menu(Menu const& menu)
{
    auto model = make_native_menu_model(menu, app_menu_commands_start);
    // Application menu commands must end where the trays' numbers begin, or one number could mean
    // two items. The check precedes every change, so a refused menu leaves the current one in
    // place.
    if (model.end_command() > tray_commands_start)
        return failure("the application menu has too many items");
    HACCEL accelerators = make_accelerator_table(model.shortcuts);
    if (m_accelerators)
        DestroyAcceleratorTable(m_accelerators);
    m_accelerators = accelerators;
    m_app_menu = std::move(model);
    // Only windows still without a bar get one here. Each receives a menu of its own, because
    // Windows destroys a window's menu together with the window.
    for (auto* window : m_windows) {
        if (!window->has_menu_bar())
            window->set_menu_bar(make_menu_bar());
    }
    return {};
}

// Builds a new menu on each call, for the caller to attach to a window; null until an application
// menu has been set.
HMENU WindowsBackend::make_menu_bar() const
{
    return m_app_menu ? build_native_menu(*m_app_menu, NativeMenuKind::Bar) : nullptr;
}

// The modifiers must match exactly, so Ctrl+Shift+S does not trigger a shortcut for Ctrl+S. The
// first match wins.
std::optional<UINT> WindowsBackend::accelerator_command(unsigned modifiers, UINT virtual_key) const
{
    if (!m_app_menu)
        return std::nullopt;
    for (auto const& shortcut : m_app_menu->shortcuts) {
        if (shortcut.modifiers == modifiers && shortcut.virtual_key == virtual_key)
            return shortcut.command;
    }
    return std::nullopt;
}

// The letter pressed with Ctrl for an editing command; 0 marks a kind that is not one, which
// run_menu_command relies on.
static UINT edit_key(StandardKind kind)
{
    switch (kind) {
    case StandardKind::Undo: return 'Z';
    case StandardKind::Redo: return 'Y';
    case StandardKind::Cut: return 'X';
    case StandardKind::Copy: return 'C';
    case StandardKind::Paste: return 'V';
    case StandardKind::SelectAll: return 'A';
    default: return 0;
    }
}

void WindowsBackend::run_menu_command(UINT command, HWND handle)
{
    MenuAction const* action = m_app_menu ? m_app_menu->action(command) : nullptr;
    // The trays are searched only when the application menu does not know the command, and the
    // search stops at the first that does. An unknown command is ignored.
    for (auto it = m_trays.begin(); !action && it != m_trays.end(); ++it)
        action = (*it)->menu().action(command);
    if (!action)
        return;
    // A string is the program's own item, reported to the delegate by its identifier; otherwise
    // the action is a standard one, handled below.
    if (auto const* id = std::get_if<std::string>(action)) {
        if (m_delegate)
            m_delegate->on_menu_event(*id);
        return;
    }
    StandardKind const kind = std::get<StandardKind>(*action);
    if (kind == StandardKind::Quit) {
        quit(0);
        return;
    }
    // Editing commands are replayed as keystrokes, so whatever has the focus carries them out:
    // Undo sends Ctrl+Z.
    if (UINT key = edit_key(kind)) {
        send_control_keystroke(key);
        return;
    }
    // The remaining kinds act on a window, so a command without a handle, or from a window not
    // tracked here, does nothing.
    auto* window = handle ? window_of(handle) : nullptr;
    if (!window)
        return;
    switch (kind) {
    case StandardKind::Minimize:
        (void)window->minimize();
        break;
    case StandardKind::Maximize:
        (void)window->maximize();
        break;
    case StandardKind::CloseWindow:
        (void)window->request_close();
        break;
    default:
        break;
    }
}

Result<> WindowsBackend::add_tray(TrayIcon const& tray)
{
    UINT const first_command = m_next_tray_command;
    auto created = TRY(WindowsTray::create(*this, tray, first_command));
    // Each tray continues the numbering where the previous one ended: if the first took three
    // numbers, the second starts three higher. A tray that could not be created returns above and
    // uses up none.
    m_next_tray_command = created->menu().end_command();
    m_trays.push_back(std::move(created));
    return {};
}

// The tray stays owned by the backend; null when none has been added.
WindowsTray* WindowsBackend::first_tray() const
{
    return m_trays.empty() ? nullptr : m_trays.front().get();
}

DesktopNotifications* WindowsBackend::notifications()
{
    // Two threads asking at the same time still get the one object.
    std::scoped_lock guard(m_notifications_lock);
    if (!m_notifications)
        m_notifications = std::make_unique<WindowsNotifications>(*this);
    return m_notifications.get();
}

InstanceChannel* WindowsBackend::instance_channel()
{
    if (!m_instance_channel)
        m_instance_channel = std::make_unique<WindowsInstanceChannel>(m_module);
    return m_instance_channel.get();
}

Result<> WindowsBackend::open_with_default_handler(std::string const& address, std::optional<std::string> const& program)
{
    return open_address(address, program);
}

Result<> WindowsBackend::start_installer(std::string const& file, std::string const& parameters)
{
    return start_program(file, parameters);
}

AppBadge* WindowsBackend::app_badge()
{
    // Made on first use. An overlay given in the options takes the place of the shell's own
    // taskbar.
    if (!m_taskbar_badge)
        m_taskbar_badge = std::make_unique<TaskbarBadge>(m_options.taskbar_overlay ? m_options.taskbar_overlay : system_taskbar_overlay());
    return m_taskbar_badge.get();
}

bool WindowsBackend::taskbar_message(HWND window, UINT message)
{
    // The zero check matters because message number 0 is WM_NULL, which would otherwise pass for
    // the taskbar's message.
    if (message != m_taskbar_button_created || m_taskbar_button_created == 0)
        return false;
    // Called for its side effect: it makes sure that the badge exists before the next line uses
    // it.
    app_badge();
    m_taskbar_badge->button_created(window);
    return true;
}

void WindowsBackend::forget_taskbar_button(HWND window)
{
    // A window that goes away is no reason to create the badge.
    if (m_taskbar_badge)
        m_taskbar_badge->forget(window);
}

}
