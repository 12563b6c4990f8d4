#include "lib/utf8/ascii_case.h"
#include "lib/utf8/utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace velka;

// U+FFFD, the replacement character, as its three UTF-8 bytes.
static std::string const fffd = "\xEF\xBF\xBD";

TEST(Utf8, EachMaximalIllFormedSubpartBecomesOneReplacement)
{
    struct Case {
        std::string bytes;
        std::string valid;
    } const cases[] = {
        { "", "" },
        { "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80" },
        { "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF" },
        // Unicode's own example of the practice: a, three subparts, b, one, c, two, d.
        { "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d" },
        // Overlong forms, a surrogate and a code point past U+10FFFF: every byte on its own.
        { "\xC0\xAF", fffd + fffd },
        { "\xE0\x80\xAF", fffd + fffd + fffd },
        { "\xED\xA0\x80", fffd + fffd + fffd },
        { "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd },
        { "\xF5\xFF", fffd + fffd },
        // A sequence cut off by the end, or by a byte that starts something else.
        { "\xF0\x9F\x98", fffd },
        { "\xE2\x82" "A", fffd + "A" },
        { std::string("\xC3\0", 2), fffd + std::string(1, '\0') },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(utf8::to_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
        // Decoding lossily and encoding again has to arrive at the same text as the direct repair.
        EXPECT_EQ(utf8::encode(utf8::decode_lossy(c.bytes)), c.valid) << testing::PrintToString(c.bytes);
        // Strict decoding succeeds exactly when the repair had nothing to replace, so comparing
        // input and output gives the expected answer.
        EXPECT_EQ(static_cast<bool>(utf8::decode_strict(c.bytes)), c.bytes == c.valid) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8, DecodesCodePointsAndTellsWhereStrictDecodingStops)
{
    EXPECT_EQ(utf8::decode_lossy("a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80"), (std::u32string { U'a', 0xF1, 0x20AC, 0x1F600 }));
    // Starts at byte 1, past the "x". E2 82 AC carries the bits 2, 02 and 2C, which join to
    // 0x20AC.
    auto sequence = utf8::next_sequence("x\xE2\x82\xAC", 1);
    EXPECT_EQ(sequence.code_point, 0x20ACu);
    EXPECT_EQ(sequence.length, 3u);
    EXPECT_TRUE(sequence.well_formed);

    auto strict = utf8::decode_strict("ab\xE2\x82");
    ASSERT_FALSE(strict);
    // Byte 2 is where the cut-off sequence starts, not where the text ends.
    EXPECT_EQ(strict.error().message, "the text is not valid UTF-8 at byte 2");
}

TEST(Utf8, EncodesEveryLength)
{
    // One code point for each length from one to four bytes, then the highest one, U+10FFFF.
    EXPECT_EQ(utf8::encode(U"\x24\xA2\x20AC\x10348\x10FFFF"), "\x24\xC2\xA2\xE2\x82\xAC\xF0\x90\x8D\x88\xF4\x8F\xBF\xBF");
}

// A cut ends before the sequence that would cross the bound, whatever its length.
TEST(Utf8, CutsAtTheEndOfAWholeSequence)
{
    struct Case {
        std::string_view text;
        std::size_t max_bytes;
        std::string_view kept;
    };
    Case const cases[] = {
        { "abc", 5, "abc" },
        { "abc", 3, "abc" },
        { "abc", 2, "ab" },
        { "a\xc3\xa9", 2, "a" },
        { "a\xc3\xa9", 3, "a\xc3\xa9" },
        { "\xe2\x82\xac\xe2\x82\xac", 5, "\xe2\x82\xac" },
        { "\xf0\x9f\x98\x80x", 3, "" },
        { "\xf0\x9f\x98\x80x", 4, "\xf0\x9f\x98\x80" },
        // An ill-formed byte is a sequence of its own; a truncated one is its maximal subpart.
        { "a\xff" "b", 2, "a\xff" },
        { "\xe2\x82z", 2, "\xe2\x82" },
        { "abc", 0, "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(utf8::cut_to_bytes(c.text, c.max_bytes), c.kept) << c.text << " " << c.max_bytes;
}

TEST(AsciiCase, LowersOnlyAsciiLetters)
{
    // The characters @ [ ` { sit just outside the two letter ranges, so a bound that is off by one
    // would show here.
    EXPECT_EQ(utf8::ascii_lowercase("C:\\Program Files\\\xC3\x89X@[`{"), "c:\\program files\\\xC3\x89x@[`{");
    EXPECT_EQ(utf8::ascii_upper('z'), 'Z');
    EXPECT_EQ(utf8::ascii_upper('\xC3'), '\xC3');
}
