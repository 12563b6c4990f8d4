#include "platform/linux/linux_backend.h"
#include "platform/linux/linux_window.h"

namespace velka::platform::linux_backend {

Result<> LinuxBackend::set_app_menu(Menu const& menu)
{
    m_app_menu = menu;
    return {};
}

void LinuxBackend::attach_app_menu(LinuxWindow&)
{
}

}
