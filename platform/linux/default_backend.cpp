/*
 * Creates the Linux backend and returns it as the general Backend interface, passing a failed
 * creation on to the caller.
 */
#include "platform/default_backend.h"
#include "platform/linux/linux_backend.h"

namespace velka::platform {

Result<std::unique_ptr<Backend>> create_default_backend(std::string const& program_name, std::string const& application_name)
{
    auto backend = TRY(linux_backend::LinuxBackend::create(program_name, application_name));
    return std::unique_ptr<Backend>(std::move(backend));
}

}
