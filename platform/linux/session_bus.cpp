#include "platform/linux/session_bus.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace velka::platform::linux_backend {

std::optional<std::string> session_bus_address()
{
    if (char const* address = g_getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return std::string(address);
    gchar* socket_path = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
    struct stat status {};
    std::optional<std::string> address;
    if (::stat(socket_path, &status) == 0 && S_ISSOCK(status.st_mode)) {
        gchar* escaped = g_dbus_address_escape_value(socket_path);
        address = std::string("unix:path=") + escaped;
        g_free(escaped);
    }
    g_free(socket_path);
    return address;
}

namespace {

// The connection being made, shared between the caller and the thread that makes it: a caller
// that stops waiting leaves the rest to the thread.
struct Attempt {
    std::mutex outcome_lock;
    std::condition_variable ended;
    bool done { false };
    bool abandoned { false };
    GDBusConnection* connection { nullptr };
    GCancellable* cancellable { g_cancellable_new() };
    ~Attempt()
    {
        if (connection)
            g_object_unref(connection);
        g_object_unref(cancellable);
    }
};

}

// GLib's own connect waits for ever on a peer that never speaks, and 25 s for the bus's greeting;
// the cancellable ends the first, the thread lets the caller leave the second. The thread makes
// the connection without a context of its own, so that the connection's signals go to the default
// main context.
GDBusConnection* open_bus_at(std::string const& address, std::chrono::milliseconds timeout)
{
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, address] {
        auto flags = static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        GDBusConnection* connection
            = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, attempt->cancellable, nullptr);
        if (connection)
            g_dbus_connection_set_exit_on_close(connection, FALSE);
        std::scoped_lock guard(attempt->outcome_lock);
        attempt->done = true;
        if (attempt->abandoned) {
            if (connection)
                g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        }
        attempt->connection = connection;
        attempt->ended.notify_all();
    }).detach();

    std::unique_lock guard(attempt->outcome_lock);
    if (!attempt->ended.wait_for(guard, timeout, [&] { return attempt->done; })) {
        attempt->abandoned = true;
        g_cancellable_cancel(attempt->cancellable);
        return nullptr;
    }
    return std::exchange(attempt->connection, nullptr);
}

GDBusConnection* open_session_bus(std::chrono::milliseconds timeout)
{
    auto address = session_bus_address();
    return address ? open_bus_at(*address, timeout) : nullptr;
}

GDBusConnection* settle_session_bus()
{
    GDBusConnection* connection = open_session_bus();
    if (connection) {
        if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
            g_setenv("DBUS_SESSION_BUS_ADDRESS", session_bus_address()->c_str(), TRUE);
        return connection;
    }
    char const* private_folder = g_get_user_runtime_dir();
    g_mkdir_with_parents(private_folder, 0700);
    gchar* nowhere = g_build_filename(private_folder, "velka-no-session-bus", nullptr);
    gchar* escaped = g_dbus_address_escape_value(nowhere);
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    g_free(nowhere);
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
    return nullptr;
}

}
