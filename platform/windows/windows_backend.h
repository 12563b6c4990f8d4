#pragma once

// The Windows backend: Win32 windows, menus and notification-area icon, WebView2 web views. Every
// override of platform::Backend is defined in windows_backend.cpp and hands off to the feature's file.
//
// Implements:
// - event loop (GetMessageW), work posted from any thread in order (a hidden message window), quit
// - windows of per-monitor DPI awareness v2 with the operations of platform/window.h: windows_window
// - the end of the logon session (WM_QUERYENDSESSION, WM_ENDSESSION): windows_window, end_session()
// - application menu bar on every window, accelerators also in the web view: native_menu
// - tray icons (Shell_NotifyIconW v4), added again when the taskbar restarts: windows_tray
// - web view (WebView2Loader.dll at run time), app scheme on http://<scheme>.localhost, page
//   scripts and channel, process and creation failures, focus, dark background, trusted
//   certificate, the engine's notifications and permission: windows_web_view
// - the missing-runtime task dialog: missing_runtime_dialog
// - AppUserModelID, set before anything is shown
// - single-instance channel (named mutex, message window, WM_COPYDATA): windows_instance_channel
// - program badge as taskbar overlay icon, flashing buttons (FlashWindowEx): taskbar_badge
// - desktop notifications as WinRT toasts, else tray balloons: windows_notifications, toast_notifier
// - the program as its toasts' COM activator: toast_activator
// - monitors (EnumDisplayMonitors), known folders, default icon from the icon group: native_icon
// - opening addresses (ShellExecuteExW) and starting installers (ShellExecuteW): shell_execute
// - durable file write, bounded read, process facts, big-stack threads, random source (ProcessPrng)
// - HTTP client on WinHTTP (user's proxy, system store, build certificate): winhttp_client
//
// Leaves out:
// - the Linux web view features (find bar, zoom keys, downloads, permission prompts, spelling)
// - relaunching the program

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
