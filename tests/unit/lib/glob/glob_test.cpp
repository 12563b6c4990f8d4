/*
 * Compiles glob patterns and matches them against labels. Creating a glob can fail on a malformed
 * pattern, so the result is checked before matching; a match must cover the whole label and minds
 * upper and lower case. Stars, question marks and bracket sets work on characters rather than
 * bytes, except where a label is not valid UTF-8. A last test keeps matching affordable on very
 * long labels.
 */
#include "lib/glob/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MatchCase {
    char const* pattern;
    char const* label;
    bool matches;
};

class GlobMatch : public testing::TestWithParam<MatchCase> { };

TEST_P(GlobMatch, MatchesWholeLabel)
{
    auto const& test_case = GetParam();
    auto glob = velka::Glob::create(test_case.pattern);
    ASSERT_TRUE(glob) << glob.error().message;
    EXPECT_EQ(glob->matches(test_case.label), test_case.matches) << test_case.pattern << " against " << test_case.label;
}

// A star also matches nothing and crosses slashes. In a*b*c against "acbc" the first star takes
// the c and the second nothing. A closing bracket placed first in a set, or a hyphen at either
// end, stands for itself, and ^ negates just as ! does. The two bytes of ñ are one character and
// fit a single question mark, while the two bytes C0 AF are invalid and need two.
INSTANTIATE_TEST_SUITE_P(Table, GlobMatch,
    testing::Values(
        MatchCase { "principal", "principal", true },
        MatchCase { "principal", "principal2", false },
        MatchCase { "principal", "principa", false },
        MatchCase { "principal", "Principal", false },
        MatchCase { "principal", "", false },
        MatchCase { "", "", true },
        MatchCase { "", "a", false },
        MatchCase { "*", "", true },
        MatchCase { "*", "anything/with/slashes", true },
        MatchCase { "main-*", "main-", true },
        MatchCase { "main-*", "main-2", true },
        MatchCase { "main-*", "xmain-2", false },
        MatchCase { "*-view", "web-view", true },
        MatchCase { "*-view", "web-viewer", false },
        MatchCase { "a*b*c", "abc", true },
        MatchCase { "a*b*c", "aXXbYYc", true },
        MatchCase { "a*b*c", "aXXbYY", false },
        MatchCase { "a*b*c", "acbc", true },
        MatchCase { "a**b", "ab", true },
        MatchCase { "?", "a", true },
        MatchCase { "?", "", false },
        MatchCase { "?", "ab", false },
        MatchCase { "?", "ñ", true },
        MatchCase { "w?n", "win", true },
        MatchCase { "w?n", "wn", false },
        MatchCase { "[abc]", "b", true },
        MatchCase { "[abc]", "d", false },
        MatchCase { "[a-c]x", "cx", true },
        MatchCase { "[a-c]x", "dx", false },
        MatchCase { "[!a-c]", "d", true },
        MatchCase { "[!a-c]", "a", false },
        MatchCase { "[^a-c]", "d", true },
        MatchCase { "[^a-c]", "b", false },
        MatchCase { "[]]", "]", true },
        MatchCase { "[!]]", "]", false },
        MatchCase { "[!]]", "a", true },
        MatchCase { "[a-]", "-", true },
        MatchCase { "[-a]", "-", true },
        MatchCase { "[*?]", "*", true },
        MatchCase { "[*?]", "a", false },
        MatchCase { "[0-9][0-9]", "42", true },
        MatchCase { "[0-9][0-9]", "4", false },
        MatchCase { "ventana-[0-9]*", "ventana-7-bis", true },
        MatchCase { "*a", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", false },
        MatchCase { "?", "\xC3\xB1", true },
        // An overlong "/" and a lone continuation byte are bytes, never the characters they imitate.
        MatchCase { "/", "\xC0\xAF", false },
        MatchCase { "??", "\xC0\xAF", true },
        MatchCase { "[!/]", "\x80", true },
        MatchCase { "a*", "a\xE2\x82", true }));

TEST(Glob, RefusesMalformedPatterns)
{
    // In "[]" and "[!]" the closing bracket counts as a member, so the set is never closed. A
    // range that runs backwards is refused, and so is a pattern that is not UTF-8, although a
    // label with such bytes can still be matched.
    for (char const* pattern : { "[", "[abc", "[!", "[]", "[!]", "a[b-", "[z-a]", "principal\xFF" }) {
        auto glob = velka::Glob::create(pattern);
        EXPECT_FALSE(glob) << pattern;
    }
}

TEST(Glob, LongLabelsMatchWithoutBlowingUp)
{
    // Seven stars over 100,000 equal letters would take far too long if each star were retried at
    // every position. The first label has no b, so no attempt can succeed, and the second matches
    // only at its very last character.
    auto glob = velka::Glob::create("*a*a*a*a*a*a*b");
    ASSERT_TRUE(glob);
    EXPECT_FALSE(glob->matches(std::string(100000, 'a')));
    EXPECT_TRUE(glob->matches(std::string(100000, 'a') + "b"));
}

}
