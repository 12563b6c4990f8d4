/*
 * Exercises a JSON parser that refuses text nested deeper than a limit given by the caller, both
 * when it builds a value and when it sends events to a handler. Depth is the number of arrays and
 * objects open at the same time, so length and siblings do not count. Exceeding the limit has an
 * error message of its own, apart from the one for malformed or refused text. The writer that
 * turns a value back into text is checked too, including bytes that are not UTF-8.
 */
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
    // A lone number needs no level, so it parses even at limit 0. {"a":[{}]} opens an object, an
    // array and an object, which makes 3, and [[],[],[[]]] also needs 3 because closed siblings
    // give their level back. In the last two cases the text is a single escaped backslash, so its
    // closing quote is real and the arrays after it count.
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
        // Brackets inside texts, also after escaped quotes and backslashes, are not nesting.
        { R"({"a":"[[[{{{"})", 1, true },
        { R"(["\"[[[", "\\", "]]]{"])", 1, true },
        { R"(["\\", [[]]])", 2, false },
        { R"(["\\", [[]]])", 3, true },
    };
    for (auto const& c : cases)
        EXPECT_EQ(static_cast<bool>(parse(c.text, c.limit)), c.parses) << c.text.substr(0, 20) << " limit " << c.limit;
}

TEST(BoundedJson, ADeepDocumentIsRefusedWithoutExhaustingTheStack)
{
    // The text is 400,000 brackets long; parsing it with one call per level could overflow the
    // stack, so it must be given up at level 65.
    auto parsed = parse(nested_arrays(200'000), 64);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, "the JSON text nests deeper than 64 levels");
}

TEST(BoundedJson, MalformedTextIsAnError)
{
    // None of these comes near 64 levels, so the syntax alone makes them fail.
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

namespace {

// Counts the numbers it is given and refuses the text "refused".
struct CountingHandler final : nlohmann::json_sax<nlohmann::json> {
    int numbers { 0 };
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    // The comma expression counts the number and then returns true, which tells the parser to go
    // on. The integer, unsigned and float events share the counter, because the library reports 1,
    // -3 and 2.5 through different ones.
    bool number_integer(number_integer_t) override { return ++numbers, true; }
    bool number_unsigned(number_unsigned_t) override { return ++numbers, true; }
    bool number_float(number_float_t, string_t const&) override { return ++numbers, true; }
    // Returning false makes the parser stop at this text.
    bool string(string_t& text) override { return text != "refused"; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override { return false; }
};

}

TEST(BoundedJson, EventsReachTheHandlerUnderTheSameBound)
{
    struct Case {
        std::string text;
        std::size_t limit;
        char const* error;
        int numbers;
    } const cases[] = {
        { "[1, {\"a\": [2.5, -3]}]", 3, nullptr, 3 },
        { "[1, {\"a\": [2.5, -3]}]", 2, "the JSON text nests deeper than 2 levels", 1 },
        { "[1, \"refused\"]", 1, "the JSON text is malformed or was refused", 1 },
        { "[1] 2", 1, "the JSON text is malformed or was refused", 1 },
        { nested_arrays(200'000), 64, "the JSON text nests deeper than 64 levels", 0 },
    };
    // The count shows how far the events got before the stop. At limit 2 the number 1 is
    // delivered, then the array around 2.5 would be the third level, so the count stays at 1. In
    // "[1] 2" the 1 also arrives before the trailing text is refused.
    for (auto const& c : cases) {
        CountingHandler handler;
        auto parsed = velka::bounded_json::sax_parse(c.text, handler, c.limit);
        EXPECT_EQ(parsed ? std::string("ok") : parsed.error().message, c.error ? c.error : "ok") << c.text.substr(0, 20);
        EXPECT_EQ(handler.numbers, c.numbers) << c.text.substr(0, 20);
    }
}

TEST(BoundedJson, WritesTextThatIsNotUtf8WithoutThrowing)
{
    // The byte FF is never valid in UTF-8 and comes out as EF BF BD, the replacement character.
    // The literals are split because a hex escape would otherwise take the following b as one more
    // digit.
    EXPECT_EQ(velka::bounded_json::text(nlohmann::json("a\xFF" "b")), "\"a\xEF\xBF\xBD" "b\"");
    EXPECT_EQ(velka::bounded_json::text(nlohmann::json { { "k", { 1, true } } }), R"({"k":[1,true]})");
}
