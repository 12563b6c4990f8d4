/*
 * Checks how named arguments are taken out of a call. A reader is first made from the whole
 * payload, which has to be a JSON object of limited depth; typed getters then fetch single
 * members. Both stages report failures as messages, and these are compared word for word, so a
 * changed wording in the reader has to be changed here as well.
 */
#include "platform/call_arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using velka::platform::ArgumentReader;
using velka::platform::CallArguments;

// Wraps a text as a JSON call; the text is not parsed until a reader is made from it.
static CallArguments json(std::string text)
{
    return CallArguments { .kind = CallArguments::Kind::Json, .json = std::move(text) };
}

// The message of a failed read, or "ok: " and what was read.
template<typename T>
static std::string outcome(velka::Result<T> const& read)
{
    if (!read)
        return read.error().message;
    // The branches are chosen at compile time because each type needs different code to print. The
    // last one serves the optional integers: the first * opens the result, the second the
    // optional.
    if constexpr (std::is_same_v<T, std::string>)
        return "ok: " + *read;
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
        return "ok: " + read->value_or("none");
    else if constexpr (std::is_same_v<T, ArgumentReader>)
        return "ok";
    else
        return "ok: " + (read->has_value() ? std::to_string(**read) : std::string("none"));
}

TEST(ArgumentReader, OnlyAnObjectOfJsonArgumentsIsRead)
{
    // The kind decides, so raw bytes are refused before their content matters.
    auto raw = ArgumentReader::read(CallArguments { .kind = CallArguments::Kind::Raw, .json = "", .raw = { 1, 2 } });
    EXPECT_EQ(outcome(raw), "expected JSON arguments");
    // All of these are valid JSON, so only the check for an object can refuse them.
    for (char const* text : { "[1]", "\"x\"", "null", "3" })
        EXPECT_EQ(outcome(ArgumentReader::read(json(text))), "expected an object of arguments") << text;
    EXPECT_TRUE(ArgumentReader::read(json("{}")));

    // The brackets are balanced, so the depth is the only thing wrong. The limit has to answer
    // with an error long before 100,000 levels are followed.
    auto deep = ArgumentReader::read(json(R"({"a": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}"));
    EXPECT_EQ(outcome(deep), "the JSON text nests deeper than 64 levels");
}

TEST(ArgumentReader, TextsAndIntegersWithTheirErrors)
{
    // The numbers sit at the edges: 4294967296 is 2^32, one more than 32 unsigned bits hold, and
    // -2147483648 is the lowest signed value, which still has to be accepted.
    auto arguments = ArgumentReader::read(json(R"({"url": "https://velka.example", "with": null, "n": 7, "big": 4294967296,
        "negative": -1, "low": -2147483648, "fraction": 1.5, "name": 5})"));
    ASSERT_TRUE(arguments) << arguments.error().message;
    // Turning each outcome into text lets one table cover getters of different types. A null
    // member counts as absent for the optional getter but as a wrong type for the required one.
    // Optional does not mean lenient: a present member of the wrong type is still an error.
    struct Case {
        std::string got;
        char const* expected;
    } const cases[] = {
        { outcome(arguments->text("url")), "ok: https://velka.example" },
        { outcome(arguments->text("missing")), "missing required argument \"missing\"" },
        { outcome(arguments->text("with")), "argument \"with\" must be a text" },
        { outcome(arguments->text("name")), "argument \"name\" must be a text" },
        { outcome(arguments->optional_text("with")), "ok: none" },
        { outcome(arguments->optional_text("missing")), "ok: none" },
        { outcome(arguments->optional_text("name")), "argument \"name\" must be a text" },
        { outcome(arguments->optional_integer<std::int32_t>("n")), "ok: 7" },
        { outcome(arguments->optional_integer<std::int32_t>("missing")), "ok: none" },
        { outcome(arguments->optional_integer<std::int32_t>("low")), "ok: -2147483648" },
        { outcome(arguments->optional_integer<std::int32_t>("big")), "argument \"big\" must be a 32-bit integer" },
        { outcome(arguments->optional_integer<std::int32_t>("fraction")), "argument \"fraction\" must be a 32-bit integer" },
        { outcome(arguments->optional_integer<std::uint32_t>("negative")), "argument \"negative\" must be an unsigned 32-bit integer" },
        { outcome(arguments->optional_integer<std::int32_t>("url")), "argument \"url\" must be a 32-bit integer" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.got, c.expected);
    // Here the member is required, so a missing one is an error and not "none".
    EXPECT_EQ(arguments->integer<std::uint32_t>("n").value(), 7u);
    EXPECT_EQ(arguments->integer<std::uint32_t>("missing").error().message, "missing required argument \"missing\"");
    // The untyped getter hands out the JSON value itself and leaves the conversion to the caller.
    EXPECT_EQ(arguments->value("n").value()->get<int>(), 7);
}
