#include "platform/instance_channel.h"
#include "platform/linux/linux_backend.h"

namespace velka::platform::linux_backend {

InstanceChannel* LinuxBackend::instance_channel()
{
    return m_instance_channel.get();
}

}
