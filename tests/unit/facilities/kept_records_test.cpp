#include "facilities/kept_records.h"

#include <gtest/gtest.h>

using velka::facilities::KeptRecords;

TEST(KeptRecords, PastTheBoundTheOldestAreForgottenAndAForgottenOneFreesItsBytes)
{
    KeptRecords records(10);
    auto const a = records.keep("aaaa");
    auto const b = records.keep("bbbb");
    EXPECT_EQ(records.bytes(), 8u);
    auto const c = records.keep("cccc");
    EXPECT_EQ(records.find(a), std::nullopt);
    EXPECT_EQ(records.find(b), "bbbb");
    EXPECT_EQ(records.find(c), "cccc");
    EXPECT_EQ(records.bytes(), 8u);

    // Forgotten, b makes room: d fits beside c.
    records.forget(b);
    records.forget(b);
    auto const d = records.keep("dddddd");
    EXPECT_EQ(records.find(c), "cccc");
    EXPECT_EQ(records.find(d), "dddddd");
    EXPECT_EQ(records.bytes(), 10u);

    // One larger than the bound is not kept at all, and takes nothing with it but what it must.
    auto const e = records.keep(std::string(11, 'e'));
    EXPECT_EQ(records.find(e), std::nullopt);
    EXPECT_EQ(records.bytes(), 0u);
}
