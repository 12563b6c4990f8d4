#pragma once

#include "lib/result/result.h"
#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/scheme.h"
#include "platform/tray_icon.h"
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

class AppBadge;
class DesktopNotifications;
class InstanceChannel;

// A message that a page posted to the host, with the way back to it. The body is the page
// transport's envelope (platform/core/page_envelope.h), taken as the page sent it: a backend
// delivers only text messages and never parses them.
struct PageMessage {
    std::string window_label;
    std::string webview_label;
    // The origin of the document that sent the message, where the web view names it (scheme,
    // host and port, or "null"). Empty where it does not: the origin in the envelope then
    // counts, which the document's transport took at document start and which only a holder of
    // the invocation key can send.
    std::string source_origin;
    std::string body;
    // Takes the framed answer to an accepted call (its reply id included) to the page. A message
    // that is dropped is never answered: the function is destroyed uncalled, at once, and must
    // then release whatever it holds of the message.
    std::function<void(std::string framed_reply)> reply;
};

// How the backend reports native events to the portable platform. Called on the main thread.
class BackendDelegate {
public:
    virtual ~BackendDelegate() = default;
    virtual void on_ready() = 0;
    virtual void on_window_event(std::string const& label, WindowEvent const&) = 0;
    virtual void on_menu_event(std::string const& id) = 0;
    virtual void on_tray_event(std::string const& tray_id, TrayEvent const&) = 0;
    virtual void on_page_message(PageMessage) = 0;
    // The user's session is ending: the run ends as the program's own quit ends it. The system
    // may end the process as soon as the backend has answered its notice (Windows does, after
    // WM_ENDSESSION), so the end of the run (the exit event, the clean-up) is complete when this
    // returns; the loop then ends as after quit(0).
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
    // Origins whose pages may start a download without a click, once per document; every other
    // origin's pages need one for each download.
    std::vector<std::string> download_origins;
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
    // The web view's half of the page transport: a script that the platform places into its
    // transport script (platform/scripts/transport.js, at __VELKA_PAGE_CHANNEL__). It runs in
    // the top-level document at document start, before any script of the page, and defines
    //     function connectChannel(receive)
    // which returns undefined while the web view's channel to the host is not there yet, and
    // otherwise a function post(text) that sends one envelope to the host. The host's framed
    // replies go to receive(text); how they travel back (a reply to the posted message, or a
    // message of their own) is the backend's. Whatever the channel takes from the page's
    // globals it must take when connectChannel first succeeds, and keep.
    virtual std::string page_channel_script() const = 0;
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
    // Starts an installer file with its parameters (one text, already quoted for the installer)
    // and succeeds once it runs. Windows: ShellExecuteW "open" with SW_SHOW, a result above 32;
    // Linux: the file handed to the desktop's default program for its type, the system's
    // package installer, which takes no parameters.
    virtual Result<> start_installer(std::string const& file, std::string const& parameters) = 0;
    // Starts a new run of the program with the arguments of this one; the caller then ends this run.
    virtual Result<> relaunch() { return failure("restarting the program is not supported on this system"); }

    // Services that a session may lack; null when it does.
    virtual DesktopNotifications* notifications() { return nullptr; }
    virtual InstanceChannel* instance_channel() { return nullptr; }
    // Main thread; null where the desktop shows no badge.
    virtual AppBadge* app_badge() { return nullptr; }
};

}
