#include "lib/rfc3339/rfc3339.h"

#include <gtest/gtest.h>

using velka::rfc3339::DateTime;
using velka::rfc3339::OffsetKnown;

TEST(Rfc3339, ParsesFieldsAndKeepsTheOffset)
{
    struct Case {
        char const* text;
        DateTime expected;
        std::int64_t unix_seconds;
    };
    Case const cases[] = {
        { "1985-04-12T23:20:50.52Z", { 1985, 4, 12, 23, 20, 50, 520000000, 0, OffsetKnown::Yes }, 482196050 },
        { "1996-12-19T16:39:57-08:00", { 1996, 12, 19, 16, 39, 57, 0, -480, OffsetKnown::Yes }, 851042397 },
        { "1990-12-31T23:59:60Z", { 1990, 12, 31, 23, 59, 60, 0, 0, OffsetKnown::Yes }, 662688000 },
        { "1937-01-01T12:00:27.87+00:20", { 1937, 1, 1, 12, 0, 27, 870000000, 20, OffsetKnown::Yes }, -1041337173 },
        { "2024-02-29t00:00:00.1234567891z", { 2024, 2, 29, 0, 0, 0, 123456789, 0, OffsetKnown::Yes }, 1709164800 },
        { "2026-01-02T03:04:05-00:00", { 2026, 1, 2, 3, 4, 5, 0, 0, OffsetKnown::No }, 1767323045 },
    };
    for (auto const& c : cases) {
        auto time = DateTime::parse(c.text);
        ASSERT_TRUE(time.has_value()) << c.text << ": " << time.error().message;
        EXPECT_EQ(*time, c.expected) << c.text;
        EXPECT_EQ(time->unix_seconds(), c.unix_seconds) << c.text;
    }
}

TEST(Rfc3339, RejectsInvalidText)
{
    for (char const* text : { "", "2024-01-01", "2024-01-01T00:00:00", "2024-01-01 00:00:00Z", "2024-1-01T00:00:00Z",
             "2024-13-01T00:00:00Z", "2024-00-01T00:00:00Z", "2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z",
             "2024-04-31T00:00:00Z", "2024-01-01T24:00:00Z", "2024-01-01T00:60:00Z", "2024-01-01T00:00:61Z",
             "2024-01-01T00:00:00.Z", "2024-01-01T00:00:00+0100", "2024-01-01T00:00:00+24:00",
             "2024-01-01T00:00:00+01:60", "2024-01-01T00:00:00Z ", "2024-01-01T00:00:00ZZ", "+2024-01-01T00:00:00Z",
             "2024-01-01T00:00:00+01" }) {
        EXPECT_FALSE(DateTime::parse(text).has_value()) << text;
    }
}
