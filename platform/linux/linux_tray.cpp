#include "platform/linux/linux_backend.h"

namespace velka::platform::linux_backend {

Result<> LinuxBackend::add_tray(TrayIcon const&)
{
    return {};
}

}
