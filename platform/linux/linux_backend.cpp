/*
 * Brings up the toolkit on the calling thread, runs GTK's main loop and serves the rest of the
 * program's requests for windows, menus, trays and notifications. create() settles the bus before
 * GTK starts. run() then blocks in the loop until quit(), while post() lets other threads queue
 * work for it. The windows share one web context, made with the first window, whose app-scheme
 * requests are answered in memory by the program's handler. The instance channel, the
 * notifications and the badge are made when first asked for and stay null while there is no bus to
 * make them on.
 */
#include "platform/linux/linux_backend.h"
#include "platform/linux/dock_badge.h"
#include "platform/linux/gtk_image.h"
#include "platform/linux/linux_default_handler.h"
#include "platform/linux/linux_instance_channel.h"
#include "platform/linux/linux_menu_bar.h"
#include "platform/linux/linux_notifications.h"
#include "platform/linux/linux_scripts.h"
#include "platform/linux/linux_tray.h"
#include "platform/linux/linux_window.h"
#include "platform/linux/session_bus.h"
#include "platform/linux/session_end.h"
#include "platform/linux/web_notifications.h"
#include "platform/linux/web_view_features.h"

#include <algorithm>

namespace velka::platform::linux_backend {

// GTK names the accessible application, the one a screen reader announces, after the program
// name, which must stay the application identifier (the desktop entry's name, and the app id a
// Wayland compositor matches it by). The root's name is taken from the application name instead.
static char const* accessible_application_name(AtkObject*)
{
    return g_get_application_name();
}

// Swaps the get_name slot in the root's class, not a value in the root, so the name is looked up
// at each query. The toolkit must be up first: without an accessibility root only the GLib name is
// set.
static void name_the_accessible_application(std::string const& application_name)
{
    g_set_application_name(application_name.c_str());
    if (AtkObject* root = atk_get_root())
        ATK_OBJECT_GET_CLASS(root)->get_name = accessible_application_name;
}

Result<std::unique_ptr<LinuxBackend>> LinuxBackend::create(std::string const& program_name, std::string const& application_name)
{
    // GDK's default window class is this name with a capital first letter, so "velka" would become
    // "Velka"; the explicit class set further down avoids that.
    g_set_prgname(program_name.c_str());
    // Before the toolkit, whose accessibility bridge looks for the bus too.
    GDBusConnection* session_bus = settle_session_bus();
    // Unlike gtk_init(), this reports a missing display instead of ending the process. No backend
    // owns the bus reference yet, so the failure path has to drop it by hand.
    if (!gtk_init_check(nullptr, nullptr)) {
        if (session_bus)
            g_object_unref(session_bus);
        return failure("cannot open the display");
    }
    name_the_accessible_application(application_name);
    // The windows' class is the program name as it stands, so that the desktop entry's
    // StartupWMClass matches it exactly.
    gdk_set_program_class(program_name.c_str());
    std::unique_ptr<LinuxBackend> backend(new LinuxBackend());
    // The backend takes over the reference here and its destructor gives it back.
    backend->m_session_bus = session_bus;
    // The libraries' shared connection (the tray's menu server's) outlives every user only while
    // it is held, and only then keeps this setting: a bus that drops it must not end the run.
    if (session_bus) {
        // An error is dropped on purpose of the null argument: the member stays null, and both the
        // setting below and the destructor skip it.
        backend->m_shared_session_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (backend->m_shared_session_bus)
            g_dbus_connection_set_exit_on_close(backend->m_shared_session_bus, FALSE);
    }
    return backend;
}

// This body runs before the members are destroyed, so the context loses this reference while
// m_scheme_handler, to which its registration points, still exists. The instance channel holds its
// own reference to the bus and can still release its names afterwards.
LinuxBackend::~LinuxBackend()
{
    if (m_session_bus)
        g_object_unref(m_session_bus);
    if (m_shared_session_bus)
        g_object_unref(m_shared_session_bus);
    if (m_web_context)
        g_object_unref(m_web_context);
}

std::string LinuxBackend::page_channel_script() const
{
    return scripts::page_channel_js;
}

// Builds the path without creating the folder. With no XDG override, LocalData for
// "org.example.app" gives ~/.local/share/org.example.app.
std::filesystem::path LinuxBackend::user_folder(UserFolder folder, std::string const& app_id) const
{
    switch (folder) {
    case UserFolder::LocalData:
        return std::filesystem::path(g_get_user_data_dir()) / app_id;
    case UserFolder::Cache:
        return std::filesystem::path(g_get_user_cache_dir()) / app_id;
    case UserFolder::State:
        return std::filesystem::path(g_get_user_state_dir()) / app_id;
    }
    return {};
}

std::optional<Image> LinuxBackend::load_default_icon(std::span<std::uint8_t const> embedded_png) const
{
    return image_from_png(embedded_png);
}

static gboolean run_ready(gpointer data)
{
    static_cast<BackendDelegate*>(data)->on_ready();
    return G_SOURCE_REMOVE;
}

// on_ready() is queued as an idle source, so it arrives from inside the running loop. A quit()
// made before run() skips the loop and its exit code is returned at once, since gtk_main_quit()
// cannot stop a loop that has not started.
int LinuxBackend::run(BackendDelegate& delegate)
{
    m_delegate = &delegate;
    g_idle_add(run_ready, &delegate);
    if (!m_quit_requested) {
        // Scoped to the loop: the watch is gone before m_delegate is cleared.
        SessionEndWatch session_end(delegate);
        m_loop_running = true;
        gtk_main();
        m_loop_running = false;
    }
    m_delegate = nullptr;
    return m_exit_code;
}

// The last exit code given wins. Nothing here resets m_quit_requested, so a backend is good for
// one run.
void LinuxBackend::quit(int exit_code)
{
    m_exit_code = exit_code;
    m_quit_requested = true;
    if (m_loop_running)
        gtk_main_quit();
}

// May be called from another thread, as GLib locks its source list. The default priority ranks
// above the idle priority of run_ready, so work posted before run() goes ahead of on_ready().
void LinuxBackend::post(std::function<void()> work)
{
    // The work outlives this call, so it moves to the heap. The destroy callback frees it, which
    // also covers a source removed before it ran.
    auto* heap_work = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap_work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The handler runs to its end on the calling thread and returns the whole body, so a slow handler
// holds up the loop.
static void answer_scheme_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto const& handler = *static_cast<SchemeHandler*>(data);
    SchemeRequest scheme_request;
    char const* method = webkit_uri_scheme_request_get_http_method(request);
    scheme_request.method = method ? method : "GET";
    char const* uri = webkit_uri_scheme_request_get_uri(request);
    scheme_request.uri = uri ? uri : "";
    SchemeResponse answer = handler(scheme_request);

    // The stream does not copy the bytes, and WebKit may read them after this function returns.
    // The vector is therefore tied to the stream as object data and freed with it, which is why
    // the stream's own free callback does nothing.
    auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
    GInputStream* stream = g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()),
        [](gpointer) { });
    g_object_set_data_full(G_OBJECT(stream), "velka-body", body, [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); });
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto const& [name, value] : answer.headers) {
        // The comparison is case-sensitive: a handler has to spell the header this way for the
        // response's type to be set as well.
        if (name == "Content-Type")
            webkit_uri_scheme_response_set_content_type(response, value.c_str());
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // The response takes ownership of the headers, so they are not freed here, unlike the response
    // and the stream.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// One web context serves every window: one profile, one scheme registration, one set of web
// processes.
WebKitWebContext* LinuxBackend::web_context(WebViewSetup const& setup)
{
    // The first setup wins: directories, scheme and handler in a later window's setup have no
    // effect.
    if (m_web_context)
        return m_web_context;
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", setup.data_directory.c_str(),
        "base-cache-directory", setup.cache_directory.c_str(), nullptr);
    // The sandbox has to be switched on before the context starts a web process, so it follows
    // directly after creation.
    m_web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // The window shows remote content: its web processes run sandboxed.
    webkit_web_context_set_sandbox_enabled(m_web_context, TRUE);
    allow_notifications_from(m_web_context, setup.notification_origins);

    // The registration keeps a bare pointer, so the handler is copied to an address that stays
    // fixed after the caller's setup is gone.
    m_scheme_handler = std::make_unique<SchemeHandler>(setup.scheme_handler);
    webkit_web_context_register_uri_scheme(m_web_context, setup.app_scheme.c_str(), answer_scheme_request,
        m_scheme_handler.get(), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_web_context);
    // Secure keeps the app's pages from being treated as insecure content; CORS-enabled lets
    // cross-origin requests to the scheme be made.
    webkit_security_manager_register_uri_scheme_as_secure(security, setup.app_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, setup.app_scheme.c_str());
    install_web_context_features(m_web_context, setup);
    return m_web_context;
}

// The caller owns the window, while m_windows keeps a bare pointer. That pointer must leave
// through forget_window() before the window dies, or set_app_menu() would follow it into freed
// memory.
Result<std::unique_ptr<Window>> LinuxBackend::create_window(WindowAttributes const& attributes, WebViewSetup const& setup)
{
    auto window = std::make_unique<LinuxWindow>(*this, attributes, web_context(setup), setup);
    m_windows.push_back(window.get());
    attach_app_menu(*window);
    return std::unique_ptr<Window>(std::move(window));
}

void LinuxBackend::forget_window(LinuxWindow* window)
{
    std::erase(m_windows, window);
}

// Null without a bus. The backend keeps ownership of the channel it returns.
InstanceChannel* LinuxBackend::instance_channel()
{
    if (!m_instance_channel && m_session_bus)
        m_instance_channel = LinuxInstanceChannel::create(m_session_bus);
    return m_instance_channel.get();
}

std::vector<Monitor> LinuxBackend::monitors() const
{
    std::vector<Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return monitors;
    // May be null, for instance under Wayland; then no monitor is marked as primary.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        int const scale = gdk_monitor_get_scale_factor(monitor);
        GdkRectangle area;
        GdkRectangle work_area;
        gdk_monitor_get_geometry(monitor, &area);
        gdk_monitor_get_workarea(monitor, &work_area);
        // GDK reports application pixels, so position and size are both multiplied by the scale:
        // at scale 2, a 1920x1080 monitor at x 1920 becomes 3840x2160 at x 3840.
        auto physical = [scale](GdkRectangle const& r) {
            return PhysicalRect { { r.x * scale, r.y * scale },
                { static_cast<std::uint32_t>(r.width * scale), static_cast<std::uint32_t>(r.height * scale) } };
        };
        monitors.push_back(Monitor { physical(area), physical(work_area), static_cast<double>(scale), monitor == primary });
    }
    return monitors;
}

// Keeps a copy for windows created later and offers it to the open ones. A window that already has
// a menu bar is left as it is.
Result<> LinuxBackend::set_app_menu(Menu const& menu)
{
    m_app_menu = menu;
    for (auto* window : m_windows)
        attach_app_menu(*window);
    return {};
}

void LinuxBackend::attach_app_menu(LinuxWindow& window)
{
    if (m_app_menu && !window.has_menu_bar())
        add_menu_bar(*this, window, *m_app_menu);
}

Result<> LinuxBackend::add_tray(TrayIcon const& icon)
{
    auto tray = TRY(LinuxTray::create(*this, icon));
    // A null tray without an error counts as success and is not stored.
    if (tray)
        m_trays.push_back(std::move(tray));
    return {};
}

Result<> LinuxBackend::open_with_default_handler(std::string const& address, std::optional<std::string> const& program)
{
    return open_address(address, program);
}

// A package installer of the desktop opens the package it is given and asks the user; it takes
// no command line of ours, so an installer that needs parameters (the Windows ones) cannot start
// here.
Result<> LinuxBackend::start_installer(std::string const& file, std::string const& parameters)
{
    if (!parameters.empty())
        return failure("this system cannot start an installer with parameters");
    return open_address(file, {});
}

// The lock keeps two threads from each making an instance. If creation yields null, the next call
// tries again.
DesktopNotifications* LinuxBackend::notifications()
{
    std::scoped_lock guard(m_notifications_lock);
    if (!m_notifications) {
        auto notifications = LinuxNotifications::create([this](std::function<void()> work) { post(std::move(work)); });
        if (notifications) {
            // The click is set just while answer() runs, so notification_click() is null at other
            // times. A click without a token still counts as one: the pointer is set and the token
            // inside is empty.
            notifications->set_click_scope([this](std::optional<std::string> const& token, std::function<void()> const& answer) {
                m_notification_click = NotificationClick { token };
                answer();
                m_notification_click.reset();
            });
        }
        m_notifications = std::move(notifications);
    }
    return m_notifications.get();
}

AppBadge* LinuxBackend::app_badge()
{
    // On the program's own connection, which a bus that drops it cannot turn into an exit.
    if (!m_app_badge && m_session_bus) {
        char const* program = g_get_prgname();
        // The badge is addressed by desktop entry: the program name "org.example.app" gives
        // "org.example.app.desktop".
        m_app_badge = std::make_unique<DockBadge>(m_session_bus, std::string(program ? program : "") + ".desktop");
    }
    return m_app_badge.get();
}

}
