// Linked into every program of a sanitizer build. The system libraries under the program (GTK,
// fontconfig, the web engine) keep allocations until the process ends, which the leak checker
// would report on every run; the address and undefined-behaviour checks stay on. The programs run
// by the end-to-end tests get a clean environment, so the stack of a report is asked for here.
// The sanitizers' runtime is a shared library that looks these functions up by name, so they stay
// visible.
extern "C" [[gnu::visibility("default")]] char const* __asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" [[gnu::visibility("default")]] char const* __ubsan_default_options()
{
    return "print_stacktrace=1";
}
