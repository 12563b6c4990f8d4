/*
 * Checks that a 64-bit little-endian ELF object is recognised as whole from its headers, and that
 * cut or damaged ones are refused with a precise reason. The checker gets the bytes that were read
 * and the size of the file separately, so a table can lie inside the file and still beyond the
 * bytes at hand. Most tests start from a small fixture object and overwrite single header fields
 * in a copy of it in memory. The offsets written are those of the ELF64 layout.
 */
#include "lib/elf_object/elf_object.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

using namespace velka;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes tiny_object()
{
    std::ifstream file(VELKA_SOURCE_DIR "/tests/fixtures/elf_object/tiny.so", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Writes the lowest byte first, as the fixture's byte order requires: 4200 is 0x1068 and is stored
// as 68 10 followed by zeros. The field must lie within the bytes, as nothing is grown here.
void put_le(Bytes& bytes, std::size_t offset, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Result<> check(Bytes const& file) { return elf_object::check_whole(file, file.size()); }

TEST(ElfObject, AWholeObjectPasses)
{
    auto const file = tiny_object();
    // Other tests rely on this exact size, such as the cut to 4863 bytes, so a rebuilt fixture
    // means revising their numbers.
    ASSERT_EQ(file.size(), 4864u);
    EXPECT_TRUE(check(file));
    // Only the beginning is read; the size is the file's.
    EXPECT_TRUE(elf_object::check_whole(std::span(file).first(1024), file.size()));
}

TEST(ElfObject, AProgramHeaderTableBeyondWhatWasReadFails)
{
    auto file = tiny_object();
    // Moves the program header table to 4200 and leaves it one entry of 56 bytes. It ends at 4256,
    // inside the file of 4864 bytes but past the 1024 bytes handed over, hence a different error
    // from a table past the end.
    put_le(file, 0x20, 4200, 8);
    put_le(file, 0x38, 1, 2);
    auto result = elf_object::check_whole(std::span(file).first(1024), file.size());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "the program header table lies too far into the file");
}

// A copy cut short, wherever the cut falls, is refused: the section table ends at the file's end,
// and a cut inside the headers leaves them short.
TEST(ElfObject, ATruncatedObjectFails)
{
    auto const file = tiny_object();
    // 4863 is one byte short of the whole file, 63 is one byte short of the ELF header alone, and
    // 0 is an empty file.
    for (std::size_t size : { std::size_t(4863), std::size_t(4096), std::size_t(4000), std::size_t(300), std::size_t(63), std::size_t(0) }) {
        Bytes cut(file.begin(), file.begin() + size);
        EXPECT_FALSE(check(cut)) << size;
    }
    // The same beginning, claimed to be a shorter file.
    EXPECT_FALSE(elf_object::check_whole(std::span(file).first(1024), 4096));
}

// One way to spoil the intact object, with the exact message expected for it. The name also
// becomes the test's name, so it may hold only letters, digits and underscores.
struct Damage {
    char const* name;
    std::function<void(Bytes&)> apply;
    char const* reason;
};

class ElfObjectDamage : public testing::TestWithParam<Damage> { };

TEST_P(ElfObjectDamage, IsRefusedWithItsReason)
{
    auto file = tiny_object();
    GetParam().apply(file);
    auto result = check(file);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, GetParam().reason);
}

// Values near UINT64_MAX catch a check that adds offset and size: an offset of UINT64_MAX plus a
// size of 2 wraps round to 1 and would look small. A section count of 0 means that the real count
// stands in the first section header, but a table at 4860 leaves only 4 of the 64 bytes that entry
// needs. For the segments, 64 skips the ELF header and 56 one program header; 0x08 is then the
// segment's offset and 0x20 its size in the file.
INSTANTIATE_TEST_SUITE_P(Cases, ElfObjectDamage,
    testing::Values(
        Damage { "NotElf", [](Bytes& b) { b[1] = 'X'; }, "the file is not an ELF object" },
        Damage { "ThirtyTwoBit", [](Bytes& b) { b[4] = 1; }, "the file is not a 64-bit little-endian ELF object" },
        Damage { "BigEndian", [](Bytes& b) { b[5] = 2; }, "the file is not a 64-bit little-endian ELF object" },
        Damage { "ProgramTableOverflows", [](Bytes& b) { put_le(b, 0x20, UINT64_MAX - 8, 8); },
            "the program header table ends past the end of the file" },
        Damage { "ProgramEntriesTooSmall", [](Bytes& b) { put_le(b, 0x36, 8, 2); }, "the program headers are too small" },
        Damage { "ProgramCountPastTheEnd", [](Bytes& b) { put_le(b, 0x38, 0xFFFF, 2); },
            "the program header table ends past the end of the file" },
        Damage { "SectionTablePastTheEnd", [](Bytes& b) { put_le(b, 0x28, 4225, 8); },
            "the section header table ends past the end of the file" },
        Damage { "SectionCountInFirstEntryPastTheEnd", [](Bytes& b) { put_le(b, 0x28, 4860, 8); put_le(b, 0x3C, 0, 2); },
            "the section header table ends past the end of the file" },
        // The second program header is the loaded data segment.
        Damage { "SegmentPastTheEnd", [](Bytes& b) { put_le(b, 64 + 56 + 0x20, 5000, 8); }, "segment 1 ends past the end of the file" },
        Damage { "SegmentOffsetOverflows", [](Bytes& b) { put_le(b, 64 + 0x08, UINT64_MAX, 8); put_le(b, 64 + 0x20, 2, 8); },
            "segment 0 ends past the end of the file" }),
    [](auto const& info) { return std::string(info.param.name); });

}
