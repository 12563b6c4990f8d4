#pragma once

#include "platform/backend.h"

#include <glib.h>

#include <vector>

// The display library's connection type (Display).
struct _XDisplay;

namespace velka::platform::linux_backend {

// Ends the run the way the program's own quit does when the user's session ends: on SIGTERM
// (a session manager, systemctl --user), SIGINT and SIGHUP (the terminal that started it), and
// when the connection to the display is lost. Signals are taken on the main loop, so that no work
// runs in a signal handler. Lives for as long as the event loop runs; afterwards the signals have
// their default effect again, and a display lost during the end of the run no longer ends the
// process before the end is complete.
class SessionEndWatch {
public:
    explicit SessionEndWatch(BackendDelegate&);
    ~SessionEndWatch();
    SessionEndWatch(SessionEndWatch const&) = delete;
    SessionEndWatch& operator=(SessionEndWatch const&) = delete;

private:
    static gboolean on_signal(gpointer self);
    static void on_display_error(_XDisplay*, void* self);
    static gboolean on_display_lost(gpointer self);
    void watch_display();
    void end_session();

    BackendDelegate& m_delegate;
    std::vector<guint> m_signal_sources;
    guint m_display_lost_source { 0 };
    bool m_ended { false };
};

}
