#include "platform/linux/launcher/program_library.h"
#include "lib/elf_object/elf_object.h"
#include "platform/program_entry.h"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

namespace velka::platform::linux_backend {

std::filesystem::path program_library_path(std::filesystem::path const& launcher_folder)
{
    auto beside = launcher_folder / VELKA_PROGRAM_LIBRARY_NAME;
    std::error_code error;
    if (std::filesystem::exists(beside, error))
        return beside;
    return (launcher_folder / VELKA_PROGRAM_LIBRARY_FOLDER / VELKA_PROGRAM_LIBRARY_NAME).lexically_normal();
}

// The loader maps the library as its headers say; a file cut short (a broken copy, a full disk
// during an update) would be mapped past its end and the first touch of the missing pages would
// kill the process with SIGBUS, before any message.
static Result<> check_whole_object(std::filesystem::path const& library)
{
    std::error_code error;
    auto const size = std::filesystem::file_size(library, error);
    if (error)
        return failure("cannot load the program: " + library.string() + ": " + error.message());
    std::ifstream file(library, std::ios::binary);
    std::vector<std::uint8_t> beginning(std::min<std::uintmax_t>(size, elf_object::max_beginning_bytes));
    if (!file.read(reinterpret_cast<char*>(beginning.data()), static_cast<std::streamsize>(beginning.size())))
        return failure("cannot load the program: " + library.string() + ": cannot be read");
    if (auto whole = elf_object::check_whole(beginning, size); !whole)
        return failure("cannot load the program: " + library.string() + " is damaged: " + whole.error().message);
    return {};
}

Result<int> run_program_library(std::filesystem::path const& library, int argc, char** argv)
{
    TRY(check_whole_object(library));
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
