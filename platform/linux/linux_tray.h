#pragma once

#include "lib/result/result.h"
#include "platform/tray_icon.h"

#include <gio/gio.h>
#include <libdbusmenu-glib/server.h>

#include <memory>
#include <string>

namespace velka::platform::linux_backend {

class LinuxBackend;

// A StatusNotifierItem of our own on the session bus, with its menu exported through dbusmenu.
// The panel's host finds it through the StatusNotifierWatcher, now or whenever one appears.
class LinuxTray {
public:
    // Null when the session has no bus: the program then runs without a tray.
    static Result<std::unique_ptr<LinuxTray>> create(LinuxBackend&, TrayIcon const&);
    ~LinuxTray();

    LinuxTray(LinuxTray const&) = delete;
    LinuxTray& operator=(LinuxTray const&) = delete;

private:
    LinuxTray(LinuxBackend&, TrayIcon const&, GDBusConnection*);

    static void on_method_call(GDBusConnection*, char const* sender, char const* path, char const* interface,
        char const* method, GVariant* parameters, GDBusMethodInvocation*, gpointer self);
    static GVariant* on_get_property(GDBusConnection*, char const* sender, char const* path, char const* interface,
        char const* property, GError**, gpointer self);
    static void on_name_acquired(GDBusConnection*, char const* name, gpointer self);
    static void on_watcher_appeared(GDBusConnection*, char const* name, char const* owner, gpointer self);

    void report(TrayEvent const&);
    GVariant* property(std::string const& name) const;
    void register_with_watcher();

    LinuxBackend& m_backend;
    GDBusConnection* m_connection { nullptr };
    std::string m_id;
    std::string m_tooltip;
    bool m_menu_on_left_click { false };
    std::string m_bus_name;
    std::string m_menu_path;
    // The icon at a few sizes as the protocol carries it: a(iiay), ARGB32 in network byte order.
    GVariant* m_pixmaps { nullptr };
    DbusmenuServer* m_menu_server { nullptr };
    guint m_registration { 0 };
    guint m_name_owner { 0 };
    guint m_watcher_watch { 0 };
};

}
