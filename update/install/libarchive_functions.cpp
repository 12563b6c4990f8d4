/*
 * Supplies the table of libarchive functions, filled from linked symbols on Windows and by dlopen
 * and dlsym elsewhere. Both variants expand the same function list, so the table and its loading
 * cannot drift apart.
 */
#include "update/install/libarchive_functions.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include <string>

namespace velka::update::install {

namespace {

#if defined(_WIN32)

Result<LibarchiveFunctions> load()
{
    return LibarchiveFunctions {
#define VELKA_LIBARCHIVE_LINKED(name) .name = &::name,
        VELKA_LIBARCHIVE_FUNCTIONS(VELKA_LIBARCHIVE_LINKED)
#undef VELKA_LIBARCHIVE_LINKED
    };
}

#else

// The soname of the libarchive 3 series, whose interface the headers describe.
constexpr char const* libarchive_soname = "libarchive.so.13";

Result<LibarchiveFunctions> load()
{
    // Never closed: the functions stay in use until the program ends.
    void* library = dlopen(libarchive_soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror clears its message when read and may return null, so it is called once and its
        // result tested.
        char const* reason = dlerror();
        return failure(std::string("cannot load ") + libarchive_soname + ": " + (reason ? reason : "unknown error"));
    }
    LibarchiveFunctions functions {};
// Returns at the first missing symbol, so callers never get a table with null entries.
#define VELKA_LIBARCHIVE_LOOKUP(name)                                                              \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                   \
    if (!functions.name)                                                                           \
        return failure(std::string(libarchive_soname) + " lacks " #name);
    VELKA_LIBARCHIVE_FUNCTIONS(VELKA_LIBARCHIVE_LOOKUP)
#undef VELKA_LIBARCHIVE_LOOKUP
    return functions;
}

#endif

}

Result<LibarchiveFunctions const*> libarchive_functions()
{
    // A static local is initialised once, even with several threads calling; a failed load is
    // remembered, not retried.
    static Result<LibarchiveFunctions> const loaded = load();
    if (!loaded)
        return failure(loaded.error().message);
    return &*loaded;
}

}
