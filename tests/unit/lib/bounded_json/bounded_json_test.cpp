#include "lib/bounded_json/bounded_json.h"

#include <gtest/gtest.h>

#include <string>

using velka::bounded_json::parse;

static std::string nested_arrays(std::size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(BoundedJson, NestingUpToTheLimitParses)
{
    struct Case {
        std::string text;
        std::size_t limit;
        bool parses;
    };
    Case const cases[] = {
        { "1", 0, true },
        { "[]", 0, false },
        { "[]", 1, true },
        { "{\"a\":[{}]}", 3, true },
        { "{\"a\":[{}]}", 2, false },
        { "[[],[],[[]]]", 3, true },
        { "[[],[],[[]]]", 2, false },
        { nested_arrays(64), 64, true },
        { nested_arrays(65), 64, false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(static_cast<bool>(parse(c.text, c.limit)), c.parses) << c.text.substr(0, 20) << " limit " << c.limit;
}

TEST(BoundedJson, ADeepDocumentIsRefusedWithoutExhaustingTheStack)
{
    auto parsed = parse(nested_arrays(200'000), 64);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, "the JSON text nests deeper than 64 levels");
}

TEST(BoundedJson, MalformedTextIsAnError)
{
    for (std::string_view text : { "", "[", "{\"a\":}", "[1,]", "nul" })
        EXPECT_FALSE(parse(text, 64)) << text;
}

TEST(BoundedJson, ValuesArriveIntact)
{
    auto parsed = parse(R"({"a":[1,"dos",{"b":null}],"c":true})", 8);
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["a"][1], "dos");
    EXPECT_TRUE((*parsed)["a"][2]["b"].is_null());
    EXPECT_EQ((*parsed)["c"], true);
}
