#pragma once

namespace velka::platform {

// The desktop's notification service, as the notification facility needs it. The facility's
// engineer shapes this interface; the Linux backend implements it on org.freedesktop.Notifications.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
};

}
