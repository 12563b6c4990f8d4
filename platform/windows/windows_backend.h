#pragma once

// The Windows backend: Win32 windows, menus and notification-area icon, WebView2 web views.
//
// What it implements:
// - the event loop on the main thread (GetMessageW), work posted from any thread in posting
//   order (a queue behind a hidden message window), quit;
// - windows of per-monitor DPI awareness v2: client size at the monitor's scale, centring in the
//   primary monitor's work area, minimum and maximum size (WM_GETMINMAXINFO), the icon group
//   32512, the window operations and queries of platform/window.h, fullscreen over the monitor;
//   moves, resizes, close requests and the end of a window reported to the delegate, and the
//   end of the logon session (WM_QUERYENDSESSION answered yes; WM_ENDSESSION reported, and the
//   run's end done before it is answered);
// - the application menu as a native menu bar on every window, with its accelerator table,
//   accelerators also while the web view has the keyboard focus (AcceleratorKeyPressed), the
//   edit items as synthetic Control keystrokes (SendInput);
// - tray icons (Shell_NotifyIconW, version 4) with their popup menu, added again when the
//   taskbar restarts ("TaskbarCreated");
// - the web view (WebView2Loader.dll loaded at run time): the profile folder, the app scheme
//   answered through WebResourceRequested on http://<scheme>.localhost, page scripts at document
//   creation in the top frame only, the page channel (chrome.webview.postMessage to
//   WebMessageReceived, the replies by PostWebMessageAsString, dropped once the document that
//   made the call was replaced: ContentLoading, when the new one commits), script evaluation, the
//   current address; the missing-runtime task dialog; a page process that ends (ProcessFailed;
//   one that only does not answer is left alone) bringing the start address back, or the stopped address after three ends in
//   a minute, and a browser process that ends getting a new environment and controller; a failed
//   creation of the environment or the controller tried again from a new environment three times
//   with a growing pause (not after ERROR_INVALID_STATE), then a task dialog that offers to try
//   again or to quit; the keyboard focus handed to the web view when it arrives in the focused
//   window and on every activation; the window's moves told to the web view
//   (NotifyParentWindowPositionChanged); the app origin's requests of frames and workers too
//   (the filter with request source kinds where the runtime has it); the boot page's dark
//   background in the window class and as the web view's default background in dark mode; the
//   build's trusted certificate for the service host (ServerCertificateErrorDetected, the exact
//   certificate only); the engine's own non-persistent notifications of the allowed origins
//   offered to the program (NotificationReceived, which the runtime does not raise for a service
//   worker's showNotification), those of other origins dropped, and the engine's permission to
//   notify for those origins only (PermissionRequested);
// - the process's AppUserModelID, the application identifier, set before anything is shown;
// - the single-instance channel (named mutex, message window, WM_COPYDATA);
// - the program's badge as the overlay icon of its windows' taskbar buttons (ITaskbarList3,
//   once "TaskbarButtonCreated" has come), drawn by the backend, and a flashing button for a
//   window in the background that asks for attention (FlashWindowEx);
// - desktop notifications as WinRT toasts (Windows.UI.Notifications) attributed to the
//   notification's identity, with the sound table's audio and the actions as buttons, watched
//   from the main loop; where the system has no toast service, balloons of the tray icon
//   (NIF_INFO), a click on one being the "default" action; the program as its toasts' COM
//   activator (a click on a toast it no longer watches brings its windows forward);
// - monitors (EnumDisplayMonitors), known folders, the default icon from the icon group,
//   opening addresses (ShellExecuteExW), starting installers (ShellExecuteW), the durable file
//   write and the bounded read, the process's path and command line, threads with a chosen
//   stack, and libsodium's random source (ProcessPrng, else BCryptGenRandom);
// - the HTTP client on WinHTTP (the user's proxy settings, the system's certificate store, the
//   build's certificate for the service host only).
//
// What it leaves out:
// - the WebView2 features that the Linux backend adds around its web view (find bar, zoom keys,
//   downloads, permission prompts, spell checking);
// - relaunching the program.

#include "platform/backend.h"
#include "platform/windows/native_menu.h"

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velka::platform::windows_backend {

class TaskbarBadge;
class TaskbarOverlay;
class ToastActivator;
class WindowsNotifications;
class WindowsInstanceChannel;
class WindowsTray;
class WindowsWindow;

// Whether the user chose dark colours for programs (the Personalize setting AppsUseLightTheme).
bool system_uses_dark_mode();

// Where the backend finds the WebView2 loader; tests put a fake one in its place.
struct WindowsBackendOptions {
    std::wstring webview_loader { L"WebView2Loader.dll" };
    // The taskbar's overlays; none is the shell's own. Tests put a recorder in its place, as no
    // taskbar here shows overlays.
    std::shared_ptr<TaskbarOverlay> taskbar_overlay;
    // The class to register as the program's toast activator (toast_activator.h); none registers
    // nothing.
    std::optional<GUID> toast_activator;
};

class WindowsBackend final : public Backend {
public:
    // The program name becomes the class name of its windows.
    static Result<std::unique_ptr<WindowsBackend>> create(std::string const& program_name, WindowsBackendOptions = {});
    ~WindowsBackend() override;

    std::string platform_name() const override { return "windows"; }
    std::string app_origin(std::string const& scheme) const override { return "http://" + scheme + ".localhost"; }
    std::string page_channel_script() const override;
    std::filesystem::path user_folder(UserFolder, std::string const& app_id) const override;
    std::optional<Image> load_default_icon(std::span<std::uint8_t const> embedded_png) const override;

    int run(BackendDelegate&) override;
    void quit(int exit_code) override;
    bool is_main_thread() const override { return std::this_thread::get_id() == m_main_thread; }
    void post(std::function<void()> work) override;

    Result<std::unique_ptr<Window>> create_window(WindowAttributes const&, WebViewSetup const&) override;
    std::vector<Monitor> monitors() const override;

    Result<> set_app_menu(Menu const&) override;
    Result<> add_tray(TrayIcon const&) override;
    Result<> open_with_default_handler(std::string const& address, std::optional<std::string> const& program) override;
    Result<> start_installer(std::string const& file, std::string const& parameters) override;
    DesktopNotifications* notifications() override;
    InstanceChannel* instance_channel() override;
    // Defined with the badge, taskbar_badge.cpp, as are the two below.
    AppBadge* app_badge() override;

    // What a window's procedure hands over of the shell's "TaskbarButtonCreated": true when the
    // message was that.
    bool taskbar_message(HWND, UINT message);
    void forget_taskbar_button(HWND);

    HINSTANCE module() const { return m_module; }
    BackendDelegate* delegate() const { return m_delegate; }
    WindowsBackendOptions const& options() const { return m_options; }
    std::wstring const& window_class() const { return m_window_class; }

    // A new menu bar of the application menu for one window; null when there is none.
    HMENU make_menu_bar() const;
    // Runs a command of the application menu or of a tray menu, chosen in or for the window.
    void run_menu_command(UINT command, HWND window);
    // The application menu's command for a key pressed with the modifiers held.
    std::optional<UINT> accelerator_command(unsigned modifiers, UINT virtual_key) const;

    // The logon session ends (WM_ENDSESSION): the delegate hears it once in a run.
    void end_session();

    void forget_window(WindowsWindow*);
    WindowsTray* first_tray() const;

private:
    WindowsBackend(HINSTANCE, std::string const& program_name, WindowsBackendOptions);
    static LRESULT CALLBACK dispatch_procedure(HWND, UINT, WPARAM, LPARAM);
    void run_posted_work();
    bool translate_accelerator(MSG&);
    WindowsWindow* window_of(HWND) const;
    // Defined with the activator, toast_activator.cpp.
    void register_toast_activator(GUID const& clsid);

    HINSTANCE m_module;
    WindowsBackendOptions m_options;
    std::wstring m_window_class;
    std::thread::id m_main_thread { std::this_thread::get_id() };
    HWND m_dispatch_window { nullptr };
    bool m_ole_initialized { false };
    BackendDelegate* m_delegate { nullptr };
    int m_exit_code { 0 };
    bool m_loop_running { false };
    bool m_quit_requested { false };
    bool m_session_ending { false };

    std::mutex m_posted_work_lock;
    std::deque<std::function<void()>> m_posted_work;

    std::optional<NativeMenuModel> m_app_menu;
    HACCEL m_accelerators { nullptr };
    std::vector<WindowsWindow*> m_windows;
    std::vector<std::unique_ptr<WindowsTray>> m_trays;
    UINT m_next_tray_command { tray_commands_start };

    // Made on first use, which may be on a worker thread.
    std::mutex m_notifications_lock;
    std::unique_ptr<WindowsNotifications> m_notifications;
    std::unique_ptr<WindowsInstanceChannel> m_instance_channel;
    UINT m_taskbar_button_created { RegisterWindowMessageW(L"TaskbarButtonCreated") };
    std::unique_ptr<TaskbarBadge> m_taskbar_badge;
    std::unique_ptr<ToastActivator> m_toast_activator;
};

}
