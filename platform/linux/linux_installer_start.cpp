#include "platform/linux/linux_backend.h"

namespace velka::platform::linux_backend {

// A package installer of the desktop opens the package it is given and asks the user; it takes
// no command line of ours, so an installer that needs parameters (the Windows ones) cannot start
// here.
Result<> LinuxBackend::start_installer(std::string const& file, std::string const& parameters)
{
    if (!parameters.empty())
        return failure("this system cannot start an installer with parameters");
    return open_with_default_handler(file, {});
}

}
