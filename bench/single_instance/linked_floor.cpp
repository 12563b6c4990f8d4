// The floor of any later launch: a program that links the same web engine and toolkit as the
// program and ends at once. Its wall time is what the dynamic loader alone costs.
#include <webkit2/webkit2.h>

int main(int argc, char**)
{
    // Never true: the call keeps the engine's libraries needed by the program.
    if (argc < 0)
        webkit_web_view_new();
    return 0;
}
