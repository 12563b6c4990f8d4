/*
 * Shows desktop notifications through the session bus and reports which action the user chose.
 * show() starts a detached thread for each notification, and there show_and_watch() subscribes to
 * the service's signals, sends the notification and runs a main context of its own. That loop ends
 * once on_signal() has recorded a response for the notification's id in the Watch. The action
 * handler is then called on this thread, not on the caller's, so it has to cope with that.
 */
#include "platform/linux/linux_notifications.h"
#include "platform/linux/linux_backend.h"
#include "platform/process_info.h"

#include <pthread.h>

#include <optional>
#include <string>
#include <thread>

namespace velka::platform::linux_backend {

static constexpr char const service_name[] = "org.freedesktop.Notifications";
static constexpr char const object_path[] = "/org/freedesktop/Notifications";
static constexpr char const interface_name[] = "org.freedesktop.Notifications";

DesktopNotifications* LinuxBackend::notifications()
{
    // Held during creation too, so that threads asking at the same time share one object. A null
    // result is not remembered: the next call tries the bus again.
    std::scoped_lock guard(m_notifications_lock);
    if (!m_notifications)
        m_notifications = LinuxNotifications::create();
    return m_notifications.get();
}

std::shared_ptr<LinuxNotifications> LinuxNotifications::create()
{
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!connection)
        return nullptr;
    // The reference from g_bus_get_sync() is not dropped here; the destructor gives it up.
    return std::shared_ptr<LinuxNotifications>(new LinuxNotifications(connection));
}

LinuxNotifications::~LinuxNotifications()
{
    g_object_unref(m_connection);
}

std::filesystem::path LinuxNotifications::executable_folder() const
{
    auto executable = executable_path();
    // An empty path tells the caller that the executable could not be determined.
    return executable ? executable->parent_path() : std::filesystem::path {};
}

namespace {

// What the notification's thread waits for: the first ActionInvoked or NotificationClosed
// signal that names its id.
struct Watch {
    // Stays 0 until the server has answered Notify with the real id.
    guint32 id { 0 };
    bool ended { false };
    std::optional<std::string> action;
};

}

static void on_signal(GDBusConnection*, gchar const*, gchar const*, gchar const*, gchar const* signal_name, GVariant* parameters, gpointer data)
{
    auto* watch = static_cast<Watch*>(data);
    // The first response wins: a NotificationClosed that follows an ActionInvoked changes nothing.
    if (watch->ended)
        return;
    // The subscription names no signal, so others of the interface arrive here too. The type is
    // checked first because g_variant_get() must not be given a format that does not fit.
    if (g_str_equal(signal_name, "ActionInvoked") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        gchar const* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        if (id == watch->id) {
            // The text is borrowed from the signal's parameters, so it is copied into the watch.
            watch->action = action;
            watch->ended = true;
        }
    } else if (g_str_equal(signal_name, "NotificationClosed") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        // Closing leaves the action empty, and show_and_watch() then skips the handler.
        guint32 id = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        if (id == watch->id)
            watch->ended = true;
    }
}

// Servers that read the body as markup get it escaped, so that a page's text stays text.
static bool server_reads_markup(GDBusConnection* connection)
{
    GVariant* reply = g_dbus_connection_call_sync(connection, service_name, object_path, interface_name, "GetCapabilities",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply)
        return false;
    bool markup = false;
    GVariantIter* capabilities = nullptr;
    g_variant_get(reply, "(as)", &capabilities);
    gchar const* capability = nullptr;
    while (g_variant_iter_next(capabilities, "&s", &capability))
        markup = markup || g_str_equal(capability, "body-markup");
    g_variant_iter_free(capabilities);
    g_variant_unref(reply);
    return markup;
}

static GVariant* notify_parameters(DesktopNotification const& notification, bool escape_body)
{
    // The protocol wants one flat list with ids and labels in turn: actions "open"/"Open" and
    // "later"/"Later" become "open", "Open", "later", "Later".
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    for (auto const& action : notification.actions) {
        g_variant_builder_add(&actions, "s", action.id.c_str());
        g_variant_builder_add(&actions, "s", action.label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (notification.desktop_entry)
        g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(notification.desktop_entry->c_str()));
    // Without a named sound the server is asked to stay silent, rather than left to play its own.
    if (notification.sound_name)
        g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(notification.sound_name->c_str()));
    else
        g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    // Both branches allocate, so one g_free() serves either. It may follow g_variant_new()
    // directly, which copies the strings.
    gchar* body = escape_body ? g_markup_escape_text(notification.body.c_str(), -1) : g_strdup(notification.body.c_str());
    char const* app_name = g_get_prgname();
    // 0 replaces no earlier notification, the empty string names no icon, and -1 leaves the expiry
    // to the server. g_variant_new() also consumes both builders, so they need no clearing.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", app_name ? app_name : "", 0u, "", notification.summary.c_str(),
        body, &actions, &hints, -1);
    g_free(body);
    return parameters;
}

// Runs on the notification's own thread: shows it, then waits for the user's response.
static void show_and_watch(GDBusConnection* connection, DesktopNotification const& notification, DesktopNotifications::ActionHandler const& handler)
{
    // GDBus delivers signals to the context that was the thread's default when subscribing, so
    // this one is pushed before the subscription is made.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Watch watch;
    // Subscribed before the notification exists, so that no response can be missed.
    guint subscription = g_dbus_connection_signal_subscribe(connection, service_name, interface_name, nullptr, object_path,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, &watch, nullptr);
    bool const escape_body = server_reads_markup(connection);
    GVariant* reply = g_dbus_connection_call_sync(connection, service_name, object_path, interface_name, "Notify",
        notify_parameters(notification, escape_body), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) {
        // Signals that arrived during the calls wait in the context until the loop below runs it,
        // so even a very early response is compared with the right id.
        g_variant_get(reply, "(u)", &watch.id);
        g_variant_unref(reply);
        while (!watch.ended)
            g_main_context_iteration(context, TRUE);
    }
    // Has to happen before the watch goes out of scope, since on_signal() writes to it.
    g_dbus_connection_signal_unsubscribe(connection, subscription);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (watch.action && handler)
        handler(*watch.action);
}

void LinuxNotifications::show(DesktopNotification notification, ActionHandler handler)
{
    // The thread gets a reference of its own, because it may outlive this object; it drops it when
    // done.
    auto* connection = G_DBUS_CONNECTION(g_object_ref(m_connection));
    std::thread([connection, notification = std::move(notification), handler = std::move(handler)] {
        // Linux allows 16 bytes for a thread name including the final null; this one takes 13.
        pthread_setname_np(pthread_self(), "notification");
        show_and_watch(connection, notification, handler);
        g_object_unref(connection);
    }).detach();
}

}
