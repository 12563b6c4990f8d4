#include "platform/linux/launcher/program_library.h"
#include "platform/program_entry.h"

#include <dlfcn.h>

#include <system_error>

namespace velka::platform::linux_backend {

std::filesystem::path program_library_path(std::filesystem::path const& launcher_folder)
{
    auto beside = launcher_folder / VELKA_PROGRAM_LIBRARY_NAME;
    std::error_code error;
    if (std::filesystem::exists(beside, error))
        return beside;
    return (launcher_folder / VELKA_PROGRAM_LIBRARY_FOLDER / VELKA_PROGRAM_LIBRARY_NAME).lexically_normal();
}

Result<int> run_program_library(std::filesystem::path const& library, int argc, char** argv)
{
    // Lazy binding, as the dynamic loader binds a program's own libraries; the library is never
    // closed, since the toolkit that it loads cannot be unloaded.
    void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return failure(std::string("cannot load the program: ") + dlerror());
    auto* entry = reinterpret_cast<ProgramEntry*>(dlsym(handle, program_entry_name));
    if (!entry)
        return failure("the program library " + library.string() + " has no " + program_entry_name);
    return entry(argc, argv);
}

}
