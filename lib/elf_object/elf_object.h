#pragma once

#include "lib/result/result.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace velka::elf_object {

// How much of a file's beginning the check reads: the file header and the program header table,
// which linkers put right after it. A table that lies further in fails the check.
inline constexpr std::size_t max_beginning_bytes = 64 * 1024;

// Whether a 64-bit little-endian ELF object is whole: its program header table, its section
// header table and every segment that the program headers place in the file lie within the file's
// size. The dynamic loader maps segments as the headers say, and touching a mapped page past the
// end of a truncated file kills the process with SIGBUS; a file that passes cannot do that.
// `beginning` is the file's first bytes (at most max_beginning_bytes of them are needed).
Result<> check_whole(std::span<std::uint8_t const> beginning, std::uint64_t file_size);

}
