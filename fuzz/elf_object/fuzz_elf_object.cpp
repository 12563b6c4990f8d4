#include "lib/elf_object/elf_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

// The input is a whole file. Appending a byte moves nothing that the headers describe, so a file
// that passes without its last byte passes with it; and reading only the beginning of a large one
// stays within what was read.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::span<std::uint8_t const> file(data, size);
    auto const whole = velka::elf_object::check_whole(file, size);
    if (size > 0 && velka::elf_object::check_whole(file.first(size - 1), size - 1) && !whole)
        std::abort();
    if (size > velka::elf_object::max_beginning_bytes)
        (void)velka::elf_object::check_whole(file.first(velka::elf_object::max_beginning_bytes), size);
    return 0;
}
