#pragma once

#include "platform/desktop_notifications.h"

#include <gio/gio.h>

#include <memory>

namespace velka::platform::linux_backend {

// Notifications through org.freedesktop.Notifications on the session bus.
class LinuxNotifications final : public DesktopNotifications {
public:
    // Null when the session has no bus.
    static std::shared_ptr<LinuxNotifications> create();
    ~LinuxNotifications() override;
    LinuxNotifications(LinuxNotifications const&) = delete;
    LinuxNotifications& operator=(LinuxNotifications const&) = delete;

    void show(DesktopNotification, ActionHandler) override;
    std::filesystem::path executable_folder() const override;

private:
    explicit LinuxNotifications(GDBusConnection* connection)
        : m_connection(connection)
    {
    }

    GDBusConnection* m_connection;
};

}
