/*
 * Checks the conversion of UTF-16 text to UTF-8, including text that is not valid UTF-16.
 */
#include "update/install/install_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using velka::utf8::from_utf16_lossy;

TEST(PathText, Utf16BecomesUtf8WithReplacementForBrokenPairs)
{
    struct Case {
        std::u16string units;
        std::string text;
    };
    // A surrogate without its partner becomes U+FFFD, the bytes EF BF BD, and the units after it
    // are kept. Two high surrogates in a row give two replacements.
    std::vector<Case> const cases {
        { u"C:\\Program Files\\VELKA\\velka.exe", "C:\\Program Files\\VELKA\\velka.exe" },
        { u"conexi\u00F3n \u20AC", "conexi\xC3\xB3n \xE2\x82\xAC" },
        { u"\U0001F600", "\xF0\x9F\x98\x80" },
        { std::u16string(u"a") + char16_t(0xD83D), "a\xEF\xBF\xBD" },
        { std::u16string(1, char16_t(0xDE00)) + u"b", "\xEF\xBF\xBD" "b" },
        { std::u16string(1, char16_t(0xD83D)) + u"\\windowsapps\\", "\xEF\xBF\xBD\\windowsapps\\" },
        { std::u16string(2, char16_t(0xD83D)), "\xEF\xBF\xBD\xEF\xBF\xBD" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(from_utf16_lossy(std::u16string_view(c.units)), c.text) << c.text;
}
