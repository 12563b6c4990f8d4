/*
 * Publishes the program's badge as a broadcast signal on the session bus. The constructor fixes
 * the application address and object path, each show() sends the full state, and m_showing
 * remembers whether a badge must be withdrawn before exit.
 */
#include "platform/linux/dock_badge.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velka::platform::linux_backend {

static constexpr char const interface_name[] = "com.canonical.Unity.LauncherEntry";

// Readers match the signal by its interface and the application address, not by the object it
// comes from; the path only has to be valid, so the id's other characters become "_".
static std::string object_path_for(std::string const& desktop_file_id)
{
    std::string path = "/com/canonical/unity/launcherentry/";
    for (char character : desktop_file_id) {
        bool const allowed = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
            || (character >= '0' && character <= '9');
        // Works byte by byte, so "app.desktop" ends in "app_desktop" and a two-byte UTF-8 letter
        // becomes "__".
        path += allowed ? character : '_';
    }
    return path;
}

DockBadge::DockBadge(GDBusConnection* connection, std::string const& desktop_file_id)
    : m_connection(G_DBUS_CONNECTION(g_object_ref(connection)))
    , m_application_uri("application://" + desktop_file_id)
    , m_object_path(object_path_for(desktop_file_id))
{
}

DockBadge::~DockBadge()
{
    g_object_unref(m_connection);
}

void DockBadge::show(Badge const& badge)
{
    std::int64_t count = 0;
    if (badge.kind == Badge::Kind::Flag)
        count = 1;
    else if (badge.kind == Badge::Kind::Count)
        count = static_cast<std::int64_t>(std::min<std::uint64_t>(badge.count, std::numeric_limits<std::int64_t>::max()));
    bool const visible = badge.kind != Badge::Kind::Nothing;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(visible));
    // The null destination addresses every listener, and g_variant_new consumes the builder, which
    // therefore needs no clearing.
    g_dbus_connection_emit_signal(m_connection, nullptr, m_object_path.c_str(), interface_name, "Update",
        g_variant_new("(sa{sv})", m_application_uri.c_str(), &properties), nullptr);
    m_showing = visible;
}

void DockBadge::clear_before_exit()
{
    if (!m_showing)
        return;
    // A default Badge has to be of kind Nothing for this to hide the count.
    show(Badge {});
    // Emitting only queues the message, so the flush blocks until it is written out; otherwise the
    // process could end first and leave the badge showing.
    g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
}

}
