/*
 * Checks that each group of four bytes becomes five characters, at both ends of the value range
 * too, and that three bytes are refused.
 */
#include "lib/z85/z85.h"

#include <gtest/gtest.h>

#include <array>

TEST(Z85, EncodesTheReferenceVector)
{
    std::array<std::uint8_t, 8> bytes { 0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B };
    EXPECT_EQ(*velka::z85::encode(bytes), "HelloWorld");
}

TEST(Z85, EncodesTheExtremesOfAGroup)
{
    // The largest group divided by 85^4 gives 82 as its first digit, written "%".
    std::array<std::uint8_t, 8> bytes { 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF };
    EXPECT_EQ(*velka::z85::encode(bytes), "00000%nSc0");
}

TEST(Z85, RefusesPartialGroups)
{
    std::array<std::uint8_t, 3> bytes { 1, 2, 3 };
    EXPECT_FALSE(velka::z85::encode(bytes));
}
