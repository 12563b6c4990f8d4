#include "platform/linux/session_end.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <csignal>

namespace velka::platform::linux_backend {

static constexpr int session_end_signals[] = { SIGTERM, SIGINT, SIGHUP };

// The toolkit's own handler ends the process at once when the display goes away, before the
// window state could be saved. This one returns, which hands the error to the display's exit
// handler below; the connection then stays broken, and every later call on it fails quietly.
static int keep_running_on_display_error(Display*)
{
    return 0;
}

static void ignore_lost_display(Display*, void*)
{
}

SessionEndWatch::SessionEndWatch(BackendDelegate& delegate)
    : m_delegate(delegate)
{
    for (int signal_number : session_end_signals)
        m_signal_sources.push_back(g_unix_signal_add(signal_number, on_signal, this));
    watch_display();
}

SessionEndWatch::~SessionEndWatch()
{
    for (guint source : m_signal_sources)
        g_source_remove(source);
    if (m_display_lost_source)
        g_source_remove(m_display_lost_source);
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display))
        XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), ignore_lost_display, nullptr);
}

void SessionEndWatch::watch_display()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return;
    XSetIOErrorHandler(keep_running_on_display_error);
    XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), on_display_error, this);
}

// Runs inside the display library's error path, in the middle of whatever call found the
// connection gone: the end of the run is only scheduled from here. Its priority is above the
// toolkit's events, whose source stays ready once the connection is at its end.
void SessionEndWatch::on_display_error(Display*, void* self)
{
    auto* watch = static_cast<SessionEndWatch*>(self);
    if (!watch->m_display_lost_source && !watch->m_ended)
        watch->m_display_lost_source = g_idle_add_full(G_PRIORITY_HIGH, on_display_lost, watch, nullptr);
}

gboolean SessionEndWatch::on_signal(gpointer self)
{
    static_cast<SessionEndWatch*>(self)->end_session();
    return G_SOURCE_CONTINUE;
}

gboolean SessionEndWatch::on_display_lost(gpointer self)
{
    auto* watch = static_cast<SessionEndWatch*>(self);
    watch->m_display_lost_source = 0;
    watch->end_session();
    return G_SOURCE_REMOVE;
}

void SessionEndWatch::end_session()
{
    if (m_ended)
        return;
    m_ended = true;
    m_delegate.on_session_end();
}

}
