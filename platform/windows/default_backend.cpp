#include "platform/default_backend.h"
#include "platform/windows/random_source.h"
#include "platform/windows/toast_activator.h"
#include "platform/windows/windows_backend.h"

namespace velka::platform {

// The random source must be libsodium's before the program's first sodium_init(), which the
// invocation key makes before any backend exists: it is installed while the process starts.
[[maybe_unused]] static bool const random_source_installed = [] {
    windows_backend::install_random_source();
    return true;
}();

// Windows names the program after its window title and its version information.
Result<std::unique_ptr<Backend>> create_default_backend(std::string const& program_name, std::string const&)
{
    windows_backend::WindowsBackendOptions options;
    options.toast_activator = windows_backend::toast_activator_clsid(program_name);
    auto backend = TRY(windows_backend::WindowsBackend::create(program_name, std::move(options)));
    return std::unique_ptr<Backend>(std::move(backend));
}

}
