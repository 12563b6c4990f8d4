#include "platform/linux/linux_window.h"
#include "platform/linux/gtk_image.h"
#include "platform/linux/linux_backend.h"
#include "platform/linux/linux_web_view.h"
#include "platform/linux/web_notifications.h"
#include "platform/linux/web_process_recovery.h"
#include "platform/linux/web_view_features.h"
#include "platform/shared/window_placement.h"

#include <gdk/gdkx.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cmath>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace velka::platform::linux_backend {

// A display may name no primary monitor, in which case the first one is taken. Null means that
// there is no display or no monitor, and the caller then leaves the placement to the window
// manager.
static GdkMonitor* primary_monitor()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    return monitor;
}

// Centres in logical pixels: GTK positions and sizes windows in them, and the frame is the
// window manager's, outside what the program draws.
static void place_centered(GtkWindow* window, LogicalSize inner)
{
    GdkMonitor* monitor = primary_monitor();
    if (!monitor)
        return;
    GdkRectangle work_area;
    gdk_monitor_get_workarea(monitor, &work_area);
    // The Physical types are used here just because centered_position takes them; the numbers in
    // them are logical pixels, and multiplying them by the scale would put the window in the wrong
    // place.
    PhysicalRect area { { work_area.x, work_area.y },
        { static_cast<std::uint32_t>(work_area.width), static_cast<std::uint32_t>(work_area.height) } };
    PhysicalSize size { static_cast<std::uint32_t>(std::lround(inner.width)), static_cast<std::uint32_t>(std::lround(inner.height)) };
    auto position = centered_position(area, FrameExtents {}, size);
    gtk_window_move(window, position.x, position.y);
}

LinuxWindow::LinuxWindow(LinuxBackend& backend, WindowAttributes const& attributes, WebKitWebContext* context,
    WebViewSetup const& setup)
    : m_backend(backend)
    , m_label(attributes.label)
{
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(m_window);
    gtk_window_set_title(m_window, attributes.title.c_str());
    gtk_window_set_resizable(m_window, attributes.resizable);
    gtk_window_set_decorated(m_window, attributes.decorations);
    gtk_window_set_default_size(m_window, static_cast<int>(std::lround(attributes.inner_size.width)),
        static_cast<int>(std::lround(attributes.inner_size.height)));
    GdkGeometry hints {};
    int hint_mask = 0;
    if (attributes.min_inner_size) {
        hints.min_width = static_cast<int>(std::lround(attributes.min_inner_size->width));
        hints.min_height = static_cast<int>(std::lround(attributes.min_inner_size->height));
        hint_mask |= GDK_HINT_MIN_SIZE;
    }
    if (attributes.max_inner_size) {
        hints.max_width = static_cast<int>(std::lround(attributes.max_inner_size->width));
        hints.max_height = static_cast<int>(std::lround(attributes.max_inner_size->height));
        hint_mask |= GDK_HINT_MAX_SIZE;
    }
    if (hint_mask)
        gtk_window_set_geometry_hints(m_window, nullptr, &hints, GdkWindowHints(hint_mask));
    if (attributes.icon) {
        if (GdkPixbuf* pixbuf = pixbuf_from_image(*attributes.icon)) {
            gtk_window_set_icon(m_window, pixbuf);
            g_object_unref(pixbuf);
        }
    }
    if (attributes.centered)
        place_centered(m_window, attributes.inner_size);

    m_layout = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_layout));

    m_web_view = std::make_unique<LinuxWebView>(backend, m_label, context, setup);
    gtk_box_pack_end(m_layout, m_web_view->widget(), TRUE, TRUE, 0);
    install_web_view_features(m_window, m_layout, m_web_view->view());
    recover_from_web_process_ends(m_web_view->view(), attributes.url, attributes.stopped_url);
    route_web_notifications(m_web_view->view(), m_backend);

    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_window_state), this);

    m_web_view->load(attributes.url);

    if (attributes.maximized)
        gtk_window_maximize(m_window);
    if (attributes.fullscreen)
        gtk_window_fullscreen(m_window);
    gtk_widget_show_all(GTK_WIDGET(m_layout));
    if (attributes.visible) {
        if (attributes.focused)
            gtk_window_present(m_window);
        else
            gtk_widget_show(GTK_WIDGET(m_window));
    }
}

// The timer goes first because it would fire with a dangling pointer. If GTK has not destroyed the
// window yet, the handlers are disconnected before it is destroyed here; otherwise on_destroy
// would report the end of an object that is already being torn down.
LinuxWindow::~LinuxWindow()
{
    if (m_geometry_timer)
        g_source_remove(m_geometry_timer);
    m_backend.forget_window(this);
    if (!m_destroyed) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }
    g_object_unref(m_window);
}

WebKitWebView* LinuxWindow::web_view() const
{
    return m_web_view->view();
}

// The event is dropped when the backend has no delegate.
void LinuxWindow::deliver(WindowEvent const& event)
{
    if (auto* delegate = m_backend.delegate())
        delegate->on_window_event(m_label, event);
}

int LinuxWindow::scale() const
{
    return gtk_widget_get_scale_factor(GTK_WIDGET(m_window));
}

// Returning FALSE lets GTK go on and destroy the window, so the delegate hears of the close
// request first and of the destruction afterwards, through on_destroy.
gboolean LinuxWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self)
{
    auto* window = static_cast<LinuxWindow*>(self);
    // A geometry that has not settled yet is the window's last one: it goes first.
    if (window->m_geometry_timer) {
        // The source is removed before the direct call, which clears the timer id but cannot stop
        // a source that is still waiting.
        g_source_remove(window->m_geometry_timer);
        deliver_settled_geometry(window);
    }
    window->deliver(WindowCloseRequested {});
    return FALSE;
}

void LinuxWindow::on_destroy(GtkWidget*, gpointer self)
{
    auto* window = static_cast<LinuxWindow*>(self);
    window->m_destroyed = true;
    // The platform drops the window object while handling this event: nothing of it may be
    // touched afterwards.
    window->deliver(WindowDestroyed {});
}

// A window manager may move a window in several steps for one change (maximizing moves the frame,
// then the window without its borders). The geometry is reported once it has settled, so that one
// change of the user's is one move: "the place before the last move" is then the place before it.
static constexpr guint geometry_settle_ms = 50;

// Each event overwrites the pending geometry, but only the first one starts the timer. Events at
// 0, 20 and 40 ms give one report at about 50 ms, with the values of the third.
gboolean LinuxWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self)
{
    auto* window = static_cast<LinuxWindow*>(self);
    int const scale = window->scale();
    // Moves report the outer position, the same that outer_position() answers and
    // set_outer_position() takes; the event itself carries the inner one.
    int x = 0;
    int y = 0;
    gtk_window_get_position(window->m_window, &x, &y);
    // At scale 2 a window at 100, 50 is reported at 200, 100.
    window->m_pending_position = { x * scale, y * scale };
    window->m_pending_size = { static_cast<std::uint32_t>(event->width * scale), static_cast<std::uint32_t>(event->height * scale) };
    if (!window->m_geometry_timer)
        window->m_geometry_timer = g_timeout_add(geometry_settle_ms, deliver_settled_geometry, window);
    return FALSE;
}

// The window manager places a new window, and confirms what the program asked of it before the
// window was shown (a restored place, a maximize), only after the program's requests have
// returned. That first settled geometry is where the window starts, not a move or resize of the
// user's: it is taken without a report, as a system that applies such requests at once reports
// them while they are made. Later, a place equal to the one last set or reported is no move.
gboolean LinuxWindow::deliver_settled_geometry(gpointer self)
{
    auto* window = static_cast<LinuxWindow*>(self);
    window->m_geometry_timer = 0;
    PhysicalPosition const position = window->m_pending_position;
    PhysicalSize const size = window->m_pending_size;
    if (!window->m_placed) {
        window->m_placed = true;
        window->m_last_position = position;
        window->m_last_size = size;
        return G_SOURCE_REMOVE;
    }
    if (position != window->m_last_position) {
        window->m_last_position = position;
        window->deliver(WindowMoved { position });
    }
    if (size != window->m_last_size) {
        window->m_last_size = size;
        window->deliver(WindowResized { size });
    }
    return G_SOURCE_REMOVE;
}

gboolean LinuxWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self)
{
    // The event carries the complete new state, not just the changed bits, so it replaces the old
    // one.
    static_cast<LinuxWindow*>(self)->m_state = event->new_window_state;
    return FALSE;
}

void LinuxWindow::evaluate_script(std::string const& script)
{
    m_web_view->evaluate_script(script);
}

Result<> LinuxWindow::unminimize()
{
    gtk_window_deiconify(m_window);
    // The window manager answers later; until then the window counts as restored, so that a
    // focus request right after this one is not dropped.
    m_state = GdkWindowState(m_state & ~GDK_WINDOW_STATE_ICONIFIED);
    return {};
}

Result<> LinuxWindow::show()
{
    gtk_widget_show(GTK_WIDGET(m_window));
    return {};
}

Result<> LinuxWindow::hide()
{
    gtk_widget_hide(GTK_WIDGET(m_window));
    return {};
}

Result<> LinuxWindow::set_focus()
{
    if (!gtk_widget_get_visible(GTK_WIDGET(m_window)) || (m_state & GDK_WINDOW_STATE_ICONIFIED))
        return {};
    if (auto const* click = m_backend.notification_click())
        present_for_click(click->activation_token);
    else
        gtk_window_present(m_window);
    gtk_widget_grab_focus(m_web_view->widget());
    return {};
}

// A compositor or window manager that prevents focus stealing grants the focus to the program
// that the user just clicked: on Wayland through the click's xdg-activation token, on X11
// through its startup id, whose time is the click's. A click that came without a token is
// presented with the X server's time, which is no earlier than the click.
void LinuxWindow::present_for_click(std::optional<std::string> const& activation_token)
{
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
        if (activation_token)
            gdk_wayland_display_set_startup_notification_id(display, activation_token->c_str());
        gtk_window_present(m_window);
        return;
    }
#endif
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!GDK_IS_X11_DISPLAY(display) || !native) {
        gtk_window_present(m_window);
        return;
    }
    if (activation_token)
        gtk_window_set_startup_id(m_window, activation_token->c_str());
    if (activation_token && activation_token->find("_TIME") != std::string::npos)
        gtk_window_present(m_window);
    else
        gtk_window_present_with_time(m_window, gdk_x11_get_server_time(native));
}

void LinuxWindow::request_attention()
{
    if (gtk_window_is_active(m_window))
        return;
    gtk_window_set_urgency_hint(m_window, TRUE);
    if (!m_active_handler)
        m_active_handler = g_signal_connect(m_window, "notify::is-active", G_CALLBACK(on_active_changed), this);
}

void LinuxWindow::on_active_changed(GObject*, GParamSpec*, gpointer self)
{
    auto* window = static_cast<LinuxWindow*>(self);
    if (gtk_window_is_active(window->m_window))
        gtk_window_set_urgency_hint(window->m_window, FALSE);
}

Result<> LinuxWindow::minimize()
{
    gtk_window_iconify(m_window);
    return {};
}

// This is a request to the window manager. is_maximized changes only when the state event arrives,
// so asking right after this call may still give the old answer.
Result<> LinuxWindow::maximize()
{
    gtk_window_maximize(m_window);
    return {};
}

// Takes the same way as the window's close button: GTK sends a delete event from the main loop,
// and on_delete handles it after this call has returned.
Result<> LinuxWindow::request_close()
{
    gtk_window_close(m_window);
    return {};
}

Result<> LinuxWindow::set_decorations(bool decorated)
{
    gtk_window_set_decorated(m_window, decorated);
    return {};
}

Result<> LinuxWindow::set_fullscreen(bool fullscreen)
{
    if (fullscreen)
        gtk_window_fullscreen(m_window);
    else
        gtk_window_unfullscreen(m_window);
    return {};
}

Result<> LinuxWindow::set_outer_position(PhysicalPosition position)
{
    int const factor = scale();
    gtk_window_move(m_window, position.x / factor, position.y / factor);
    // The window manager's confirmation of this place is no move.
    m_last_position = position;
    return {};
}

Result<> LinuxWindow::set_inner_size(PhysicalSize size)
{
    int const factor = scale();
    // A zero in either direction is refused with a failure before GTK is asked to resize.
    if (size.width == 0 || size.height == 0)
        return failure("a window cannot have an empty size");
    gtk_window_resize(m_window, static_cast<int>(size.width) / factor, static_cast<int>(size.height) / factor);
    return {};
}

// Maximized, minimized and fullscreen come from the state cached by on_window_state; visible and
// decorated are asked of GTK directly.
Result<bool> LinuxWindow::is_maximized() const { return (m_state & GDK_WINDOW_STATE_MAXIMIZED) != 0; }
Result<bool> LinuxWindow::is_minimized() const { return (m_state & GDK_WINDOW_STATE_ICONIFIED) != 0; }
Result<bool> LinuxWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(m_window)) != 0; }
Result<bool> LinuxWindow::is_decorated() const { return gtk_window_get_decorated(m_window) != 0; }
Result<bool> LinuxWindow::is_fullscreen() const { return (m_state & GDK_WINDOW_STATE_FULLSCREEN) != 0; }

// The size leaves out the window manager's frame and is scaled up: 800x600 at scale 2 gives
// 1600x1200.
Result<PhysicalSize> LinuxWindow::inner_size() const
{
    int width = 0;
    int height = 0;
    gtk_window_get_size(m_window, &width, &height);
    int const factor = scale();
    return PhysicalSize { static_cast<std::uint32_t>(width * factor), static_cast<std::uint32_t>(height * factor) };
}

Result<PhysicalPosition> LinuxWindow::outer_position() const
{
    int x = 0;
    int y = 0;
    gtk_window_get_position(m_window, &x, &y);
    int const factor = scale();
    return PhysicalPosition { x * factor, y * factor };
}

// GTK's scale factor here is an integer, so the result is a whole number such as 1.0 or 2.0.
Result<double> LinuxWindow::scale_factor() const { return static_cast<double>(scale()); }

// A Wayland client neither places its windows nor learns where they are; what GTK answers there
// for the place is the offset of the window's own shadow.
bool LinuxWindow::can_be_placed() const
{
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(m_window))))
        return false;
#endif
    return true;
}

std::string LinuxWindow::current_url() const
{
    return m_web_view->current_url();
}

}
