#include "lib/urlpattern/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using velka::urlpattern::Regex;

struct ExecCase {
    char const* pattern;
    char const* input;
    // The captures joined with "|", "-" for one that took no part; nullptr for no match.
    char const* captures;
};

std::string joined(Regex::Captures const& captures)
{
    std::string result;
    for (size_t index = 1; index < captures.size(); ++index) {
        if (index > 1)
            result += "|";
        result += captures[index].value_or("-");
    }
    return result;
}

class RegexExec : public testing::TestWithParam<ExecCase> { };

TEST_P(RegexExec, FindsTheFirstMatchInBacktrackingOrder)
{
    auto const& test_case = GetParam();
    auto regex = Regex::create(test_case.pattern);
    ASSERT_TRUE(regex) << test_case.pattern << ": " << regex.error().message;
    auto captures = regex->exec(test_case.input);
    if (!test_case.captures) {
        EXPECT_FALSE(captures) << test_case.pattern << " on " << test_case.input;
        return;
    }
    ASSERT_TRUE(captures) << test_case.pattern << " on " << test_case.input;
    EXPECT_EQ(joined(*captures), test_case.captures) << test_case.pattern << " on " << test_case.input;
}

INSTANTIATE_TEST_SUITE_P(Table, RegexExec,
    testing::Values(
        ExecCase { "^(.*)(.*)$", "abc", "abc|" },
        ExecCase { "^(.*?)(.*)$", "abc", "|abc" },
        ExecCase { "^([^\\/]+?)(.*)$", "ab/c", "a|b/c" },
        ExecCase { "^(?:a|ab)(c|bcd)$", "abcd", "bcd" },
        ExecCase { "^(a)?(a)?$", "a", "a|-" },
        ExecCase { "^(.*)?$", "", "-" },
        ExecCase { "^((?:.*)*)x$", "aax", "aa" },
        ExecCase { "^(?:a*)*b$", "aaab", "" },
        ExecCase { "^a{2,3}$", "aaaa", nullptr },
        ExecCase { "^a{2,3}(a*)$", "aaaa", "a" },
        ExecCase { "^a{2,}?(a*)$", "aaaa", "aa" },
        ExecCase { "b+", "aabbb", "" },
        ExecCase { "^\\d+\\b", "123 x", "" },
        ExecCase { "^[\\w\\-]+$", "a-b_c", "" },
        ExecCase { "^[[a-z]--[aeiou]]+$", "xyz", "" },
        ExecCase { "^[[a-z]--[aeiou]]+$", "xaz", nullptr },
        ExecCase { "^[\\d&&[0-4]]$", "3", "" },
        ExecCase { "^[^]$", "\n", "" },
        ExecCase { "^.$", "\n", nullptr },
        ExecCase { "^.$", "é", "" },
        ExecCase { "^\\u{1F600}\\x41$", "😀A", "" }));

TEST(Regex, RefusesWhatUnicodeSetsModeRefuses)
{
    for (char const* pattern : { "\\m", "a{", "a}", "]", "(", "a)", "*a", "[a-]", "[\\w-]", "[(]", "[a&&&b]", "[a--b&&c]", "a**",
             "\\1", "(?<n>a)", "(?=a)", "\\p{L}", "[z-a]", "a{3,2}", "\\c1", "\\u{110000}" }) {
        auto regex = Regex::create(pattern);
        EXPECT_FALSE(regex) << pattern;
    }
}

TEST(Regex, IgnoresAsciiCaseWhenAsked)
{
    auto regex = Regex::create("^/foo[a-c]$", velka::urlpattern::CaseSensitivity::Insensitive);
    ASSERT_TRUE(regex);
    EXPECT_TRUE(regex->test("/FOOB"));
    EXPECT_FALSE(regex->test("/FOOD"));
}

TEST(Regex, NestedQuantifiersStayLinear)
{
    auto regex = Regex::create("^(?:(?:a+)+)+b$");
    ASSERT_TRUE(regex);
    EXPECT_FALSE(regex->test(std::string(100000, 'a')));
}

}
