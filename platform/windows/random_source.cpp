#include "platform/windows/random_source.h"

#include <windows.h>
#include <bcrypt.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace velka::platform::windows_backend {

using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE, SIZE_T);

// Looked up once: the library is part of the system and stays loaded for the process's life.
static ProcessPrngFunction process_prng()
{
    static ProcessPrngFunction const function = [] {
        HMODULE library = LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!library)
            return ProcessPrngFunction(nullptr);
        return reinterpret_cast<ProcessPrngFunction>(reinterpret_cast<void*>(GetProcAddress(library, "ProcessPrng")));
    }();
    return function;
}

void fill_random(void* buffer, std::size_t size)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    if (auto prng = process_prng()) {
        // ProcessPrng is documented never to fail.
        prng(bytes, size);
        return;
    }
    while (size > 0) {
        ULONG const piece = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            std::abort();
        bytes += piece;
        size -= piece;
    }
}

static char const* implementation_name() { return "windows-system"; }

static std::uint32_t random_word()
{
    std::uint32_t word = 0;
    fill_random(&word, sizeof word);
    return word;
}

static void random_buffer(void* const buffer, std::size_t const size) { fill_random(buffer, size); }

// No state to stir or close, and libsodium's own unbiased reduction serves randombytes_uniform.
static randombytes_implementation system_random = {
    implementation_name, random_word, nullptr, nullptr, random_buffer, nullptr,
};

void install_random_source()
{
    randombytes_set_implementation(&system_random);
}

}
