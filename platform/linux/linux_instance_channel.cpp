/*
 * Lets one process per session bus be the first instance and carries a later launch's data to it.
 * The first calls claim(), which takes the application identifier as a lock, then listen(), which
 * exports the receiver and takes a second name to announce it. A later launch calls
 * find_first_instance() and then send(), whose call ends up in the first one's
 * handle_method_call(). claim() or lock_is_taken() must come first, as they fill in the names the
 * other methods use. The bus calls block the calling thread until a reply or a timeout.
 */
#include "platform/linux/linux_instance_channel.h"
#include "platform/linux/session_bus.h"
#include "platform/process_info.h"

namespace velka::platform::linux_backend {

// Also the name of the bus's own interface, so the calls below pass it twice.
static constexpr char const bus_name[] = "org.freedesktop.DBus";
static constexpr char const bus_path[] = "/org/freedesktop/DBus";
static constexpr char const handoff_method[] = "HandOff";
// Limits each call to the bus itself; send() takes its limit from the caller.
static constexpr int bus_call_timeout_ms = 5'000;

// Application identifiers are reverse-domain names of letters, digits and '_', which are
// valid both as a bus name and, with '/' for '.', as an object path.
static std::string object_path_for(std::string const& app_id)
{
    // "org.example.app" becomes "/org/example/app/SingleInstance".
    std::string path = "/" + app_id;
    for (auto& c : path) {
        if (c == '.')
            c = '/';
    }
    return path + "/SingleInstance";
}

// These types must agree with the "(u@ay)" and "(u)" formats in send() and handle_method_call().
// The name goes in unescaped, which the identifier's limited character set allows.
static std::string introspection_xml(std::string const& interface_name)
{
    return "<node><interface name='" + interface_name + "'><method name='" + handoff_method
        + "'><arg type='u' name='kind' direction='in'/><arg type='ay' name='payload' direction='in'/>"
          "<arg type='u' name='answer' direction='out'/></method></interface></node>";
}

// The well-known name that says the first instance's receiver is exported, beside the lock's.
static std::string receiver_name_for(std::string const& app_id)
{
    return app_id + ".SingleInstance";
}

// Consumes the error, which may be null. The caller's own pointer is left stale and must not be
// used again.
static Failure gerror_failure(std::string const& what, GError* error)
{
    std::string message = what + ": " + (error ? error->message : "unknown error");
    g_clear_error(&error);
    return failure(std::move(message));
}

// Whether this connection is the name's primary owner after the request.
static Result<bool> request_name(GDBusConnection* connection, std::string const& name, GBusNameOwnerFlags flags)
{
    GError* error = nullptr;
    // A failed call is an error, while a name held elsewhere is a plain false. GLib's flag values
    // equal those of the bus protocol, so they are sent unchanged.
    GVariant* reply = g_dbus_connection_call_sync(connection, bus_name, bus_path, bus_name, "RequestName",
        g_variant_new("(su)", name.c_str(), static_cast<guint32>(flags)), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        bus_call_timeout_ms, nullptr, &error);
    if (!reply)
        return gerror_failure("cannot request the name " + name, error);
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // 1: now the primary owner; 4: already the owner. 3: another connection owns it.
    return answer == 1 || answer == 4;
}

// The reply is not examined: a name already lost to another owner needs no release, and the bus
// drops a connection's names when it closes.
static void release_name(GDBusConnection* connection, std::string const& name)
{
    GVariant* reply = g_dbus_connection_call_sync(connection, bus_name, bus_path, bus_name, "ReleaseName",
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, bus_call_timeout_ms, nullptr,
        nullptr);
    if (reply)
        g_variant_unref(reply);
}

std::shared_ptr<LinuxInstanceChannel> LinuxInstanceChannel::create_for_session_bus()
{
    GDBusConnection* connection = open_session_bus();
    if (!connection)
        return nullptr;
    auto channel = create(connection);
    // The channel took its own reference in the constructor, so this one can go.
    g_object_unref(connection);
    return channel;
}

std::shared_ptr<LinuxInstanceChannel> LinuxInstanceChannel::create(GDBusConnection* connection)
{
    return std::shared_ptr<LinuxInstanceChannel>(new LinuxInstanceChannel(connection));
}

LinuxInstanceChannel::LinuxInstanceChannel(GDBusConnection* connection)
    : m_connection(G_DBUS_CONNECTION(g_object_ref(connection)))
{
}

// release() still talks to the bus, so the connection goes last.
LinuxInstanceChannel::~LinuxInstanceChannel()
{
    release();
    if (m_introspection)
        g_dbus_node_info_unref(m_introspection);
    g_object_unref(m_connection);
}

void LinuxInstanceChannel::use_names_of(std::string const& app_id)
{
    m_name = app_id;
    m_receiver_name = receiver_name_for(app_id);
    m_object_path = object_path_for(app_id);
    m_interface_name = app_id + ".SingleInstance";
}

// Asks without taking the lock, so the answer can be out of date at once; only claim() decides. It
// also sets the names, which lets the launcher hand over on the same channel without claiming.
Result<bool> LinuxInstanceChannel::lock_is_taken(std::string const& app_id)
{
    use_names_of(app_id);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(m_connection, bus_name, bus_path, bus_name, "NameHasOwner",
        g_variant_new("(s)", app_id.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, bus_call_timeout_ms,
        nullptr, &error);
    if (!reply)
        return gerror_failure("cannot ask for the owner of " + app_id, error);
    // The "b" format writes a gboolean, which is as wide as an int; a C++ bool would be too small.
    gboolean taken = FALSE;
    g_variant_get(reply, "(b)", &taken);
    g_variant_unref(reply);
    return taken != FALSE;
}

// The bus handles requests one at a time, so of two simultaneous launches just one becomes First.
// Without the no-queue flag the loser would wait in line and later own the name unawares.
// Replacement is not allowed either, so a later launch cannot take the lock away.
Result<InstanceRole> LinuxInstanceChannel::claim(std::string const& app_id)
{
    use_names_of(app_id);
    auto owner = TRY(request_name(m_connection, app_id, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE));
    if (owner) {
        m_owns_name = true;
        return InstanceRole::First;
    }
    return InstanceRole::Later;
}

void LinuxInstanceChannel::handle_method_call(GDBusConnection*, char const*, char const*, char const*,
    char const* method_name, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
    auto& channel = *static_cast<LinuxInstanceChannel*>(self);
    if (g_strcmp0(method_name, handoff_method) != 0) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "No such method");
        return;
    }
    guint32 kind = 0;
    GVariant* bytes = nullptr;
    // "@ay" yields a new reference, and the data pointer below points into it, so it is released
    // after the receiver has returned.
    g_variant_get(parameters, "(u@ay)", &kind, &bytes);
    gsize size = 0;
    auto const* data = static_cast<std::uint8_t const*>(g_variant_get_fixed_array(bytes, &size, 1));
    // The receiver may end the run; a copy keeps it alive while it works.
    HandoffReceiver receiver = channel.m_receiver;
    // Sent back unchanged when no receiver is set.
    guint32 answer = 1;
    if (receiver)
        answer = receiver(kind, std::span<std::uint8_t const>(data, size));
    g_variant_unref(bytes);
    // The sender is blocked until this reply, so its timeout has to cover the receiver's work. The
    // channel is not read again after the receiver was copied, so the receiver may call release().
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", answer));
}

// The object is exported before its name is requested, so whoever sees the name finds a receiver
// behind it. A failure at either step undoes the earlier ones and leaves the lock held.
Result<> LinuxInstanceChannel::listen(HandoffReceiver receiver)
{
    if (!m_owns_name)
        return failure("the instance name is not ours");
    GError* error = nullptr;
    if (!m_introspection) {
        m_introspection = g_dbus_node_info_new_for_xml(introspection_xml(m_interface_name).c_str(), &error);
        if (!m_introspection)
            return gerror_failure("cannot describe the hand-off interface", error);
    }
    static GDBusInterfaceVTable const vtable { handle_method_call, nullptr, nullptr, { nullptr } };
    m_receiver = std::move(receiver);
    // The registration holds a bare pointer to this channel, so release() must unregister it
    // before the channel dies. An id of 0 means failure.
    m_registration = g_dbus_connection_register_object(m_connection, m_object_path.c_str(),
        m_introspection->interfaces[0], &vtable, this, nullptr, &error);
    if (m_registration == 0) {
        m_receiver = nullptr;
        return gerror_failure("cannot export the hand-off receiver", error);
    }
    // A first instance that is ending may still hold the receiver's name after it gave the lock
    // up; the new owner of the lock takes the name over.
    auto flags = static_cast<GBusNameOwnerFlags>(G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT | G_BUS_NAME_OWNER_FLAGS_REPLACE
        | G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE);
    // Replacing works because the previous instance took the name with the same flags, which allow
    // it. An owner that did not allow it keeps the name, and the result is false.
    auto named = request_name(m_connection, m_receiver_name, flags);
    if (!named || !*named) {
        g_dbus_connection_unregister_object(m_connection, m_registration);
        m_registration = 0;
        m_receiver = nullptr;
        return named ? failure("the receiver's name " + m_receiver_name + " is held by another program") : failure(named.error());
    }
    m_owns_receiver_name = true;
    return {};
}

// The same order as a mutex released before its message window is destroyed.
void LinuxInstanceChannel::release()
{
    // Each flag is cleared before its step, so a second call does nothing. With the lock given up
    // first, a new launch can become First while this one is still closing its receiver.
    if (m_owns_name) {
        m_owns_name = false;
        release_name(m_connection, m_name);
    }
    if (m_registration != 0) {
        g_dbus_connection_unregister_object(m_connection, m_registration);
        m_registration = 0;
    }
    if (m_owns_receiver_name) {
        m_owns_receiver_name = false;
        release_name(m_connection, m_receiver_name);
    }
    m_receiver = nullptr;
}

// Looks for the receiver's name, not the lock's, so it is false while the first instance holds the
// lock but is not yet listening.
bool LinuxInstanceChannel::find_first_instance()
{
    GVariant* owner = g_dbus_connection_call_sync(m_connection, bus_name, bus_path, bus_name, "GetNameOwner",
        g_variant_new("(s)", m_receiver_name.c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
        bus_call_timeout_ms, nullptr, nullptr);
    if (!owner)
        return false;
    char const* unique_name = nullptr;
    g_variant_get(owner, "(&s)", &unique_name);
    // Stores the owner's unique name, such as ":1.42", so send() reaches that very process even if
    // the well-known name changes hands. "&s" borrows from the reply, so the copy is made before
    // the unref.
    m_first_instance = unique_name;
    g_variant_unref(owner);
    return true;
}

// Needs an earlier successful find_first_instance(). The timeout covers the whole exchange,
// including the receiver's work on the other side.
Result<std::uint32_t> LinuxInstanceChannel::send(std::uint32_t kind, std::span<std::uint8_t const> payload,
    std::chrono::milliseconds timeout)
{
    if (m_first_instance.empty())
        return failure("no first instance was found");
    // An empty span may hold a null pointer; this gives the array a valid address with length 0.
    static std::uint8_t const no_bytes = 0;
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, payload.empty() ? &no_bytes : payload.data(),
        payload.size(), 1);
    GError* error = nullptr;
    // The new variants are floating and the call consumes them, so they need no unref. Auto-start
    // is off because the aim is to reach a running process, not to launch one.
    GVariant* reply = g_dbus_connection_call_sync(m_connection, m_first_instance.c_str(), m_object_path.c_str(),
        m_interface_name.c_str(), handoff_method, g_variant_new("(u@ay)", kind, bytes), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(timeout.count()), nullptr, &error);
    if (!reply)
        return gerror_failure("the hand-off failed", error);
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    return answer;
}

std::vector<std::string> LinuxInstanceChannel::launch_arguments() const
{
    return command_line_arguments();
}

}
