#include "lib/semver/semver.h"

#include <gtest/gtest.h>

#include <vector>

using velka::semver::Version;

namespace {

Version parse(char const* text)
{
    auto version = Version::parse(text);
    EXPECT_TRUE(version.has_value()) << text;
    return version.value_or(Version {});
}

}

TEST(Semver, ParsesAllFiveParts)
{
    auto version = parse("1.20.300-rc.1.x-y+build.007");
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.minor, 20u);
    EXPECT_EQ(version.patch, 300u);
    EXPECT_EQ(version.pre_release, (std::vector<std::string> { "rc", "1", "x-y" }));
    EXPECT_EQ(version.build, (std::vector<std::string> { "build", "007" }));
    EXPECT_EQ(version.to_string(), "1.20.300-rc.1.x-y+build.007");
    EXPECT_EQ(parse("18446744073709551615.0.0").major, UINT64_MAX);
}

TEST(Semver, RejectsMalformedText)
{
    for (char const* text : { "", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3", " 1.2.3", "1.2.3 ",
             "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b", "1.2.3+a..b", "1.2.-3", "a.b.c",
             "18446744073709551616.0.0", "1.2.3-é" }) {
        EXPECT_FALSE(Version::parse(text).has_value()) << text;
    }
}

// Each row ranks strictly below the next: the ladder from the semantic-versioning document, then
// the numbers compared numerically and build metadata as the final tie-break.
TEST(Semver, PrecedenceLadder)
{
    std::vector<char const*> ladders[] = {
        { "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
            "1.0.0-rc.1", "1.0.0", "2.0.0", "2.1.0", "2.1.1" },
        { "1.9.0", "1.10.0", "1.11.0", "10.0.0" },
        { "1.2.0-rc.1", "1.2.0" },
        { "1.0.0-2", "1.0.0-10", "1.0.0-a", "1.0.0-a.0" },
        { "1.0.0", "1.0.0+1", "1.0.0+2", "1.0.0+10", "1.0.0+a", "1.0.0+a.b" },
        { "1.0.0-rc.1+z", "1.0.0+a" },
        { "1.0.0+001", "1.0.0+01", "1.0.0+1" },
    };
    for (auto const& ladder : ladders) {
        for (std::size_t i = 0; i + 1 < ladder.size(); ++i) {
            auto lower = parse(ladder[i]);
            auto higher = parse(ladder[i + 1]);
            EXPECT_LT(lower, higher) << ladder[i] << " < " << ladder[i + 1];
            EXPECT_GT(higher, lower) << ladder[i + 1] << " > " << ladder[i];
            EXPECT_NE(lower, higher);
        }
    }
}

TEST(Semver, EqualityCoversBuildMetadata)
{
    EXPECT_EQ(parse("1.2.0"), parse("1.2.0"));
    EXPECT_EQ(parse("1.2.0-rc.1+b.2"), parse("1.2.0-rc.1+b.2"));
    EXPECT_NE(parse("1.2.0"), parse("1.2.0+b"));
    EXPECT_EQ(parse("1.2.0") <=> parse("1.2.0"), std::strong_ordering::equal);
}
