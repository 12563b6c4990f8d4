#pragma once

#include "lib/result/result.h"
#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/scheme.h"
#include "platform/tray.h"
#include "platform/web_notification.h"
#include "platform/window.h"
#include "platform/window_attributes.h"
#include "platform/window_event.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velka::platform {

class DesktopNotifications;
class InstanceChannel;

// A message that a page posted to the host, with the way back to it.
struct PageMessage {
    std::string window_label;
    std::string webview_label;
    // The address of the top-level document of the web view that posted the message.
    std::string page_url;
    std::string body;
    // Answers the message; a message that is never answered leaves the page's promise pending.
    std::function<void(std::string reply)> reply;
};

// How the backend reports native events to the portable shell. Called on the main thread.
class BackendDelegate {
public:
    virtual ~BackendDelegate() = default;
    virtual void on_ready() = 0;
    virtual void on_window_event(std::string const& label, WindowEvent const&) = 0;
    virtual void on_menu_event(std::string const& id) = 0;
    virtual void on_tray_event(std::string const& tray_id, TrayEvent const&) = 0;
    virtual void on_page_message(PageMessage) = 0;
    // The user's session is ending: the run ends as the program's own quit ends it.
    virtual void on_session_end() = 0;
    // True when the program shows the notification itself; false leaves it to the engine.
    virtual bool on_web_notification(WebNotification) = 0;
};

// What a web view is set up with when its window is created.
struct WebViewSetup {
    std::string app_scheme;
    SchemeHandler scheme_handler;
    // Injected into every top-level document at document start, in this order.
    std::vector<std::string> init_scripts;
    // The persistent profile: storage under data_directory, caches under cache_directory.
    std::filesystem::path data_directory;
    std::filesystem::path cache_directory;
    std::string trusted_certificate_file;
    std::string trusted_certificate_host;
    // Origins whose pages and service workers the engine lets show notifications; every other
    // origin is refused.
    std::vector<std::string> notification_origins;
};

// Per-user folders, named after the application identifier.
enum class UserFolder {
    // The web view's profile (cookies, storage).
    LocalData,
    // The web view's caches.
    Cache,
    // Window state and similar view state.
    State,
};

// The one interface that an operating-system backend implements.
class Backend {
public:
    virtual ~Backend() = default;

    virtual std::string platform_name() const = 0;
    // The origin under which the app scheme serves, as pages see it.
    virtual std::string app_origin(std::string const& scheme) const = 0;
    virtual std::filesystem::path user_folder(UserFolder, std::string const& app_id) const = 0;
    // The program's own icon at the system's icon size: from the PNG built into the program where
    // the system has no icon resources, from the executable's icon group where it has. Safe from
    // any thread.
    virtual std::optional<Image> load_default_icon(std::span<std::uint8_t const> embedded_png) const = 0;

    // Runs the event loop on the calling (main) thread until quit() is called or the last
    // window is gone; returns the exit code.
    virtual int run(BackendDelegate&) = 0;
    virtual void quit(int exit_code) = 0;
    virtual bool is_main_thread() const = 0;
    // Safe from any thread: runs the work on the main thread, in posting order.
    virtual void post(std::function<void()> work) = 0;

    virtual Result<std::unique_ptr<Window>> create_window(WindowAttributes const&, WebViewSetup const&) = 0;
    virtual std::vector<Monitor> monitors() const = 0;

    // Shown on every window without a menu of its own, present and future.
    virtual Result<> set_app_menu(Menu const&) = 0;
    virtual Result<> add_tray(TrayIcon const&) = 0;

    // Hands an address to the desktop's default program for it, or to the named program.
    virtual Result<> open_with_default_handler(std::string const& address, std::optional<std::string> const& program) = 0;
    // Starts a new run of the program with the arguments of this one; the caller then ends this run.
    virtual Result<> relaunch() { return failure("restarting the program is not supported on this system"); }

    // Services that a session may lack; null when it does.
    virtual DesktopNotifications* notifications() { return nullptr; }
    virtual InstanceChannel* instance_channel() { return nullptr; }
};

}
