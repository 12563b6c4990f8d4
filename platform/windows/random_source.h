#pragma once

#include <cstddef>

namespace velka::platform::windows_backend {

// Fills the buffer from the system's cryptographic random source: ProcessPrng of the
// cryptographic primitives library where the system has it (Windows 10 and later), else
// BCryptGenRandom with the system's preferred generator. Ends the process when neither answers:
// there is no safe value to go on with.
void fill_random(void* buffer, std::size_t size);

// Makes libsodium draw from fill_random. Must come before the first sodium_init().
void install_random_source();

}
