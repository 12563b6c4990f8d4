#include "lib/result/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

velka::Result<int> parse_digit(char c)
{
    if (c < '0' || c > '9')
        return velka::failure(std::string("not a digit: ") + c);
    return c - '0';
}

velka::Result<int> sum_of_digits(char a, char b)
{
    int x = TRY(parse_digit(a));
    int y = TRY(parse_digit(b));
    return x + y;
}

velka::Result<> check_digit(char c)
{
    TRY(parse_digit(c));
    return {};
}

}

TEST(Result, TryPropagatesTheFirstError)
{
    EXPECT_EQ(*sum_of_digits('3', '4'), 7);
    auto bad = sum_of_digits('3', 'x');
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "not a digit: x");
    EXPECT_TRUE(check_digit('1'));
    EXPECT_EQ(check_digit('?').error().message, "not a digit: ?");
}

TEST(Result, HoldsMoveOnlyValues)
{
    velka::Result<std::unique_ptr<int>> r = std::make_unique<int>(5);
    ASSERT_TRUE(r);
    std::unique_ptr<int> taken = std::move(r).value();
    EXPECT_EQ(*taken, 5);
}
