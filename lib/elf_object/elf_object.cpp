/*
 * Judges from a file's first bytes and its total size whether the tables and segments of an ELF64
 * object fit inside it. check_whole settles the header's length and identification first, then
 * both tables, then each program header. The order matters because read_le checks no bounds: each
 * stage proves that the bytes read by the next are there.
 */
#include "lib/elf_object/elf_object.h"

#include <string>

namespace velka::elf_object {

// Offsets and sizes of the ELF64 file header and program header, from the System V ABI.
static constexpr std::size_t file_header_size = 64;
static constexpr std::size_t program_header_size = 56;
static constexpr std::uint8_t elf_class_64 = 2;
static constexpr std::uint8_t little_endian = 1;

// Starts at the highest byte and shifts downwards, so the bytes 34 12 give 0x1234. The caller
// keeps offset + width inside the span and width at most 8.
static std::uint64_t read_le(std::span<std::uint8_t const> bytes, std::size_t offset, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | bytes[offset + i];
    return value;
}

// Whether [offset, offset + length) lies within size, without overflowing.
static bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    // The first comparison keeps the subtraction from wrapping. An empty range at exactly size
    // passes.
    return offset <= size && length <= size - offset;
}

// count * entry_size, or nothing when it overflows.
static bool table_within(std::uint64_t offset, std::uint64_t count, std::uint64_t entry_size, std::uint64_t size)
{
    if (entry_size != 0 && count > UINT64_MAX / entry_size)
        return false;
    return within(offset, count * entry_size, size);
}

Result<> check_whole(std::span<std::uint8_t const> beginning, std::uint64_t file_size)
{
    if (beginning.size() > file_size)
        return failure("more bytes were read than the file holds");
    if (beginning.size() < file_header_size)
        return failure("the file is shorter than an ELF header");
    if (beginning[0] != 0x7F || beginning[1] != 'E' || beginning[2] != 'L' || beginning[3] != 'F')
        return failure("the file is not an ELF object");
    if (beginning[4] != elf_class_64 || beginning[5] != little_endian)
        return failure("the file is not a 64-bit little-endian ELF object");

    auto const program_headers = read_le(beginning, 0x20, 8);
    auto const section_headers = read_le(beginning, 0x28, 8);
    auto const program_entry_size = read_le(beginning, 0x36, 2);
    auto const program_count = read_le(beginning, 0x38, 2);
    auto const section_entry_size = read_le(beginning, 0x3A, 2);
    auto const section_count = read_le(beginning, 0x3C, 2);

    // Larger entries are fine, as the loop below steps by the stated size; smaller ones would let
    // the last 56-byte view run past the checked table.
    if (program_count != 0 && program_entry_size < program_header_size)
        return failure("the program headers are too small");
    if (!table_within(program_headers, program_count, program_entry_size, file_size))
        return failure("the program header table ends past the end of the file");
    // The loop reads headers from the bytes in hand, so fitting in the file is not enough.
    if (!table_within(program_headers, program_count, program_entry_size, beginning.size()))
        return failure("the program header table lies too far into the file");
    // With more sections than the field holds, the count is in the first section header; the
    // table then holds at least that one.
    auto const sections_checked = section_count == 0 && section_headers != 0 ? 1 : section_count;
    if (!table_within(section_headers, sections_checked, section_entry_size, file_size))
        return failure("the section header table ends past the end of the file");

    for (std::uint64_t i = 0; i < program_count; ++i) {
        // With the table at 64 and 56-byte entries, header 2 starts at 64 + 2 * 56 = 176.
        auto const header = beginning.subspan(program_headers + i * program_entry_size, program_header_size);
        auto const offset = read_le(header, 0x08, 8);
        auto const size_in_file = read_le(header, 0x20, 8);
        // Applies whatever the segment's type; even one with no bytes in the file needs an offset
        // within it.
        if (!within(offset, size_in_file, file_size))
            return failure("segment " + std::to_string(i) + " ends past the end of the file");
    }
    return {};
}

}
