#pragma once

// The Linux backend: GTK 3, WebKitGTK 4.1, GIO and libdbusmenu-glib. Every override of
// platform::Backend is defined in linux_backend.cpp and hands off to the feature's file.
//
// Implements:
// - event loop, main-thread queue, quit: gtk_main and GLib idle sources
// - windows with their web view: linux_window, linux_web_view (one web context and profile)
// - web view features: web_view_features (zoom, find bar, permission prompts, spelling; and
//   context-wide downloads and the trusted certificate of a test service)
// - app scheme: <scheme>://localhost, secure and CORS-enabled
// - page channel: linux_page_transport (a script message handler with reply, text only)
// - network and web process recovery: network_process_recovery, web_process_recovery
// - application menu bar with accelerators on every window: linux_menu_bar
// - tray icon: linux_tray (a StatusNotifierItem of our own with a dbusmenu)
// - desktop notifications: linux_notifications (org.freedesktop.Notifications)
// - program badge: dock_badge (com.canonical.Unity.LauncherEntry), urgency hint
// - single-instance channel: linux_instance_channel (a well-known name on the session bus)
// - monitors with work areas, XDG user folders, default icon from the embedded PNG
// - default handler for addresses and Debian packages: linux_default_handler (GIO)
// - window geometry once settled: the first one, and a place equal to the last, are no moves
//
// Leaves out:
// - relaunch() (fails with its default text)
// - installers that take parameters (the Windows ones)
// - the web view runtime's "not installed" dialog (WebKitGTK is a dependency of the package)
// - the source origin of page messages (the web view cannot name the sending document)

#include "platform/backend.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velka::platform::linux_backend {

class DockBadge;
class LinuxTray;
class LinuxWindow;

// GTK 3 + WebKitGTK 4.1. Every GTK call happens on the thread that created the backend.
class LinuxBackend final : public Backend {
public:
    // The program name becomes the windows' class, which desktop entries match.
    static Result<std::unique_ptr<LinuxBackend>> create(std::string const& program_name, std::string const& application_name);
    ~LinuxBackend() override;

    std::string platform_name() const override { return "linux"; }
    std::string page_channel_script() const override;
    std::string app_origin(std::string const& scheme) const override { return scheme + "://localhost"; }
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

    BackendDelegate* delegate() const { return m_delegate; }
    void forget_window(LinuxWindow*);

    // The user's click on a notification, while the program answers it: a window brought
    // forward meanwhile takes the focus the desktop grants the click.
    struct NotificationClick {
        std::optional<std::string> activation_token;
    };
    NotificationClick const* notification_click() const { return m_notification_click ? &*m_notification_click : nullptr; }

private:
    LinuxBackend() = default;
    WebKitWebContext* web_context(WebViewSetup const&);
    // Gives a new window the application menu, when one is installed.
    void attach_app_menu(LinuxWindow&);

    std::thread::id m_main_thread { std::this_thread::get_id() };
    BackendDelegate* m_delegate { nullptr };
    int m_exit_code { 0 };
    bool m_loop_running { false };
    bool m_quit_requested { false };
    WebKitWebContext* m_web_context { nullptr };
    // Kept alive for as long as the scheme is registered with the web context.
    std::unique_ptr<SchemeHandler> m_scheme_handler;
    std::optional<Menu> m_app_menu;
    std::vector<LinuxWindow*> m_windows;
    // Shared so that this header needs no complete type.
    std::vector<std::shared_ptr<LinuxTray>> m_trays;
    // Made on first use, which may be on a worker thread.
    std::mutex m_notifications_lock;
    std::shared_ptr<DesktopNotifications> m_notifications;
    std::shared_ptr<InstanceChannel> m_instance_channel;
    // Made on first use, on the main thread.
    std::unique_ptr<DockBadge> m_app_badge;
    std::optional<NotificationClick> m_notification_click;
    // The program's own connection, which the instance channel uses; null without a bus.
    GDBusConnection* m_session_bus { nullptr };
    GDBusConnection* m_shared_session_bus { nullptr };
};

}
