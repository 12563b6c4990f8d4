#include "main/program_main.h"
#include "platform/program_entry.h"

#include <type_traits>

// The program library's one exported function; the launcher looks it up by program_entry_name.
extern "C" [[gnu::visibility("default")]] int velka_program_main(int, char**)
{
    return velka::program::run();
}

static_assert(std::is_same_v<decltype(velka_program_main), velka::platform::ProgramEntry>);
