#include "platform/program_entry.h"

#include <cstdio>
#include <cstdlib>

// Stands in for the program library: says which session bus address the launcher left it, and
// ends with a status of its own.
extern "C" __attribute__((visibility("default"))) int velka_program_main(int, char**)
{
    char const* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::printf("bus: %s\n", address ? address : "(none)");
    return 7;
}
