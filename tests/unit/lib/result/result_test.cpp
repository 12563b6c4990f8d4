#include "lib/result/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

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

namespace {

enum class DigitFault { Empty, NotADigit };

velka::Result<int, DigitFault> first_digit(std::string_view text)
{
    if (text.empty())
        return velka::failure(DigitFault::Empty);
    if (text[0] < '0' || text[0] > '9')
        return velka::failure(DigitFault::NotADigit);
    return text[0] - '0';
}

velka::Result<void, DigitFault> check_first_digit(std::string_view text)
{
    TRY(first_digit(text));
    return {};
}

}

TEST(Result, CarriesAnErrorTypeOfItsOwnThroughTry)
{
    EXPECT_EQ(*first_digit("7x"), 7);
    EXPECT_EQ(first_digit("").error(), DigitFault::Empty);
    EXPECT_TRUE(check_first_digit("1"));
    EXPECT_EQ(check_first_digit("x").error(), DigitFault::NotADigit);
}
