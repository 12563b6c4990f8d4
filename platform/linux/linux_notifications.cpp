/*
 * Shows desktop notifications over D-Bus and routes the user's answer back to the handler given
 * with each one. A request may start on a worker thread, which replaces a closed connection if it
 * can, and is then posted to the main loop. There two chained calls ask for the server's
 * capabilities and send the notification, and the returned id is put under watch. Signals from the
 * server look up that id, and an invoked action runs the handler. The count of requests in flight
 * and the two watch maps belong to the main loop's thread; a lock covers only the connection
 * pointer.
 */
#include "platform/linux/linux_notifications.h"
#include "platform/linux/linux_backend.h"
#include "platform/linux/session_bus.h"
#include "platform/process_info.h"
#include "platform/shared/notification_sound.h"

#include <optional>
#include <string>
#include <utility>

namespace velka::platform::linux_backend {

static constexpr char const service_name[] = "org.freedesktop.Notifications";
static constexpr char const object_path[] = "/org/freedesktop/Notifications";
static constexpr char const interface_name[] = "org.freedesktop.Notifications";

// Each callback takes ownership of this record. The owner is held weakly, so a call in flight does
// not keep the LinuxNotifications object alive.
struct LinuxNotifications::Pending {
    std::weak_ptr<LinuxNotifications> owner;
    DesktopNotification notification;
    ActionHandler handler;
};

std::shared_ptr<LinuxNotifications> LinuxNotifications::create(Post post)
{
    GDBusConnection* connection = open_session_bus();
    if (!connection)
        return nullptr;
    auto notifications = create(connection, std::move(post), [] { return open_session_bus(); });
    // The object holds a reference of its own by now, so the one from open_session_bus() is
    // dropped.
    g_object_unref(connection);
    return notifications;
}

std::shared_ptr<LinuxNotifications> LinuxNotifications::create(GDBusConnection* connection, Post post, Connect connect)
{
    // The constructor is private, which rules out std::make_shared. The object must live in a
    // shared_ptr, since weak_from_this() is what the posted work and the callbacks rely on.
    return std::shared_ptr<LinuxNotifications>(new LinuxNotifications(connection, std::move(post), std::move(connect)));
}

LinuxNotifications::LinuxNotifications(GDBusConnection* connection, Post post, Connect connect)
    : m_connection(G_DBUS_CONNECTION(g_object_ref(connection)))
    , m_post(std::move(post))
    , m_connect(std::move(connect))
{
}

LinuxNotifications::~LinuxNotifications()
{
    // The subscription carries a raw pointer to this object, so it must end before the object
    // does.
    if (m_subscription != 0)
        g_dbus_connection_signal_unsubscribe(m_connection, m_subscription);
    g_object_unref(m_connection);
}

void LinuxNotifications::set_click_scope(ClickScope scope)
{
    m_click_scope = std::move(scope);
}

std::filesystem::path LinuxNotifications::executable_folder() const
{
    auto executable = executable_path();
    return executable ? executable->parent_path() : std::filesystem::path {};
}

// Servers that read the body as markup get it escaped, so that a page's text stays text.
static bool reads_markup(GVariant* capabilities_reply)
{
    bool markup = false;
    GVariantIter* capabilities = nullptr;
    g_variant_get(capabilities_reply, "(as)", &capabilities);
    gchar const* capability = nullptr;
    while (g_variant_iter_next(capabilities, "&s", &capability))
        markup = markup || g_str_equal(capability, "body-markup");
    g_variant_iter_free(capabilities);
    return markup;
}

static GVariant* notify_parameters(DesktopNotification const& notification, bool escape_body)
{
    // Ids and labels alternate in one flat array: actions open/Open and later/Later become open,
    // Open, later, Later.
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
    auto const sound = freedesktop_sound(notification.sound);
    if (sound.sound_name)
        g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(sound.sound_name->c_str()));
    if (sound.suppress_sound)
        g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    gchar* body = escape_body ? g_markup_escape_text(notification.body.c_str(), -1) : g_strdup(notification.body.c_str());
    char const* app_name = g_get_prgname();
    // Id 0 asks for a new notification instead of replacing one, and -1 leaves the expiry to the
    // server. g_variant_new() copies the strings and consumes both builders, so body can be freed
    // right after.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", app_name ? app_name : "", 0u, "", notification.summary.c_str(),
        body, &actions, &hints, -1);
    g_free(body);
    return parameters;
}

// A connection that the bus closed is replaced here, on the caller's thread, so that a bus that
// is slow to answer holds a worker and not the main loop.
void LinuxNotifications::show(DesktopNotification notification, ActionHandler handler)
{
    // Stays null while the connection is open, and also when reconnecting fails; start() then runs
    // on the closed connection, where its calls end with an error.
    GDBusConnection* fresh = nullptr;
    if (connection_lost() && m_connect)
        fresh = m_connect();
    // The posted work owns the reference in fresh and drops it even when the object is gone;
    // adopt() takes a separate one.
    m_post([owner = weak_from_this(), fresh, notification = std::move(notification), handler = std::move(handler)]() mutable {
        auto notifications = owner.lock();
        if (notifications && fresh)
            notifications->adopt(fresh);
        if (fresh)
            g_object_unref(fresh);
        if (notifications)
            notifications->start(std::move(notification), std::move(handler));
    });
}

bool LinuxNotifications::connection_lost() const
{
    // show() may get here on a worker while adopt() swaps and releases the pointer on the main
    // loop.
    std::scoped_lock guard(m_connection_lock);
    return g_dbus_connection_is_closed(m_connection);
}

// The first new connection after a loss is taken; the notifications watched on the lost one can no
// longer be answered.
void LinuxNotifications::adopt(GDBusConnection* fresh)
{
    // Two workers may both see the loss and each bring a connection. The second finds an open one
    // here and leaves its own to be released by the posted work.
    if (!g_dbus_connection_is_closed(m_connection))
        return;
    // The subscription id belongs to the old connection, so it is cancelled before the swap. Zero
    // makes start() subscribe again on the new one.
    if (m_subscription != 0)
        g_dbus_connection_signal_unsubscribe(m_connection, std::exchange(m_subscription, 0));
    // Ids from the old connection must not match new ones. m_in_flight is left alone, because
    // calls pending on the old connection still come back and lower it.
    m_watched.clear();
    m_order_by_id.clear();
    std::scoped_lock guard(m_connection_lock);
    g_object_unref(std::exchange(m_connection, G_DBUS_CONNECTION(g_object_ref(fresh))));
}

// Asks the server what it reads first, then hands it the notification; each answer arrives on
// the main loop.
void LinuxNotifications::start(DesktopNotification notification, ActionHandler handler)
{
    // With 1024 in flight the next request is dropped, and its handler never runs.
    if (m_in_flight >= max_notifications_in_flight)
        return;
    // Subscribed before the first notification exists, so that no response can be missed.
    if (m_subscription == 0) {
        // The null member name lets all of the interface's signals through; on_signal() sorts them
        // by name.
        m_subscription = g_dbus_connection_signal_subscribe(m_connection, service_name, interface_name, nullptr, object_path,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
    }
    // Counts the whole chain of two calls once; on_notified() lowers it. The time-out of -1 is
    // GIO's default, so a silent server cannot hold a place forever.
    ++m_in_flight;
    auto* pending = new Pending { weak_from_this(), std::move(notification), std::move(handler) };
    g_dbus_connection_call(m_connection, service_name, object_path, interface_name, "GetCapabilities", nullptr,
        G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_capabilities, pending);
}

void LinuxNotifications::on_capabilities(GObject* connection, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr);
    // A failed query counts as no markup support, and the notification is still sent.
    bool const escape_body = reply && reads_markup(reply);
    if (reply)
        g_variant_unref(reply);
    if (pending->owner.expired())
        return;
    GVariant* parameters = notify_parameters(pending->notification, escape_body);
    // Ownership of the record passes to on_notified() here; on the early return above, the
    // unique_ptr frees it.
    g_dbus_connection_call(G_DBUS_CONNECTION(connection), service_name, object_path, interface_name, "Notify", parameters,
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified, pending.release());
}

void LinuxNotifications::on_notified(GObject* connection, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr);
    // The count is lowered before the reply is checked, so a failed call gives its place back too.
    auto owner = pending->owner.lock();
    if (owner)
        owner->finish_call();
    if (!reply)
        return;
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    // An answer on a connection that was replaced meanwhile names a notification of the lost one.
    if (owner && G_DBUS_CONNECTION(connection) == owner->m_connection)
        owner->watch(id, std::move(pending->handler));
}

void LinuxNotifications::finish_call()
{
    --m_in_flight;
}

void LinuxNotifications::watch(std::uint32_t id, ActionHandler handler)
{
    // A server that was restarted may give an id out again: the newer notification owns it.
    if (auto earlier = m_order_by_id.find(id); earlier != m_order_by_id.end()) {
        // Both maps must lose the old entry: emplace() below would not overwrite an existing id,
        // and clicks would still lead to the earlier handler.
        m_watched.erase(earlier->second);
        m_order_by_id.erase(earlier);
    }
    // Server ids need not rise with time, so age is kept in a counter of its own, and begin() of
    // the ordered map is the oldest entry.
    auto const order = m_next_order++;
    m_watched.emplace(order, Watched { id, std::move(handler) });
    m_order_by_id.emplace(id, order);
    if (m_watched.size() > max_watched_notifications) {
        auto oldest = m_watched.begin();
        m_order_by_id.erase(oldest->second.id);
        m_watched.erase(oldest);
    }
}

// The first response that names a watched notification ends its watch.
void LinuxNotifications::respond(std::uint32_t id, std::optional<std::string> const& action)
{
    auto found = m_order_by_id.find(id);
    if (found == m_order_by_id.end())
        return;
    // The entry leaves both maps before the handler runs. The handler may thus change the maps,
    // and a NotificationClosed that follows ActionInvoked finds nothing left to answer.
    auto watched = m_watched.extract(found->second);
    m_order_by_id.erase(found);
    if (!action || !watched.mapped().handler)
        return;
    // The lambda refers to locals of this call, so a click scope must run it before returning, not
    // store it.
    auto const answer = [&] { watched.mapped().handler(*action); };
    if (m_click_scope)
        m_click_scope(watched.mapped().activation_token, answer);
    else
        answer();
}

void LinuxNotifications::take_activation_token(std::uint32_t id, std::string token)
{
    // The token waits in the watched entry until respond() hands it over. An id no longer watched
    // is ignored, and an empty token counts as none.
    if (auto found = m_order_by_id.find(id); found != m_order_by_id.end())
        m_watched.at(found->second).activation_token = token.empty() ? std::nullopt : std::optional(std::move(token));
}

void LinuxNotifications::on_signal(GDBusConnection*, char const*, char const*, char const*, char const* signal_name,
    GVariant* parameters, gpointer self)
{
    auto& notifications = *static_cast<LinuxNotifications*>(self);
    // The type is checked before unpacking, because g_variant_get() requires a matching format.
    // The unpacked strings are borrowed from parameters and copied for the calls.
    if (g_str_equal(signal_name, "ActionInvoked") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        gchar const* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        notifications.respond(id, std::string(action));
    } else if (g_str_equal(signal_name, "ActivationToken") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        gchar const* token = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &token);
        notifications.take_activation_token(id, token);
    } else if (g_str_equal(signal_name, "NotificationClosed") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        // Closing without an action ends the watch and does not run the handler.
        notifications.respond(id, std::nullopt);
    }
}

}
