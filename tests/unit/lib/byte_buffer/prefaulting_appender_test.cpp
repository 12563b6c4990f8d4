/*
 * Appends known bytes to vectors through a prefaulting appender and compares the result with a
 * plain insert. The appender works on the caller's vector, so the buffer is inspected only after
 * the appender has been destroyed. The cases vary the reserved capacity, the bytes already
 * present, the chunk sizes and the amount of data, since these decide how much spare storage lies
 * ahead of the writes.
 */
#include "lib/byte_buffer/prefaulting_appender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

std::vector<std::uint8_t> pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    // Multiples of 7 repeat every 256 bytes, so the page number is added to tell pages apart: byte
    // 0 is 1, while byte 4096 is 2.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096 + 1);
    return bytes;
}

// Appends the source in chunks of the given sizes, cycling through them, and expects the buffer
// to end up equal to it: a helper that wrote into a block that was already appended to, or ahead
// of the storage, shows up as a wrong byte here.
void expect_appended_exactly(std::vector<std::uint8_t> buffer, std::vector<std::size_t> const& chunk_sizes,
    std::size_t size)
{
    auto source = pattern(size);
    auto expected = buffer;
    expected.insert(expected.end(), source.begin(), source.end());
    {
        // The inner scope ends the appender's life before the buffer is compared.
        velka::PrefaultingAppender appender(buffer);
        std::size_t offset = 0;
        for (std::size_t turn = 0; offset < source.size(); ++turn) {
            // The last chunk is trimmed to what remains, so the chunk sizes need not add up to the
            // total.
            auto length = std::min(chunk_sizes[turn % chunk_sizes.size()], source.size() - offset);
            appender.append(std::span(source).subspan(offset, length));
            offset += length;
        }
    }
    ASSERT_EQ(buffer.size(), expected.size());
    EXPECT_TRUE(buffer == expected);
}

}

TEST(PrefaultingAppender, AppendsExactlyTheBytesGiven)
{
    auto const block = velka::PrefaultingAppender::block_size;
    struct Case {
        char const* name;
        std::size_t reserved;
        std::size_t already_there;
        std::vector<std::size_t> chunks;
        std::size_t size;
    };
    // With 100 bytes already present, reserving 24 blocks and 100 bytes leaves 24 blocks spare.
    // Appending 20 blocks into 6 reserved ones makes the vector grow, so its storage can move in
    // the middle of the run.
    std::vector<Case> const cases {
        { "reserved exactly, small chunks", 24 * block, 0, { 16384, 1, 4095 }, 24 * block },
        { "reserved exactly, chunks larger than a block", 24 * block, 0, { 3 * block + 17 }, 24 * block },
        { "bytes already in the buffer", 24 * block + 100, 100, { 16384 }, 24 * block },
        { "less data than reserved", 24 * block, 0, { 65536 }, 5 * block + 3 },
        { "more data than reserved", 6 * block, 0, { 100000 }, 20 * block + 5 },
        { "nothing reserved", 0, 0, { 16384 }, 9 * block + 1 },
        { "too little spare capacity for a helper", block, 0, { 1000 }, block / 2 },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::uint8_t> buffer;
        buffer.reserve(test.reserved);
        buffer.assign(test.already_there, 0xA5);
        // Moving hands over the reserved storage itself; a copy need not keep the spare capacity
        // that the case is about.
        expect_appended_exactly(std::move(buffer), test.chunks, test.size);
    }
}

TEST(PrefaultingAppender, StopsWithoutAppends)
{
    std::vector<std::uint8_t> buffer;
    buffer.reserve(64 * velka::PrefaultingAppender::block_size);
    {
        // Much capacity is reserved but no byte ever arrives, so the appender has to finish
        // without the progress of an append.
        velka::PrefaultingAppender appender(buffer);
        appender.append({});
    }
    EXPECT_TRUE(buffer.empty());
}
