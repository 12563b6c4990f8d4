#include "platform/desktop_notifications.h"
#include "platform/linux/linux_backend.h"

namespace velka::platform::linux_backend {

DesktopNotifications* LinuxBackend::notifications()
{
    return m_notifications.get();
}

}
