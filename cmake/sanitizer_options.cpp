// Linked into every program of a sanitizer build. The system libraries under the program (GTK,
// fontconfig, the web engine) keep allocations until the process ends, which the leak checker
// would report on every run; the address and undefined-behaviour checks stay on. The sanitizer's
// runtime is a shared library that looks the function up by name, so it stays visible.
extern "C" [[gnu::visibility("default")]] char const* __asan_default_options()
{
    return "detect_leaks=0";
}
