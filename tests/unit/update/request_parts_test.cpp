#include "update/download.h"
#include "update/check.h"
#include "update/updater_settings.h"

#include <gtest/gtest.h>

using namespace velka::update;

TEST(EndpointTemplate, ReplacesEncodedFormsFirstThenPlainOnes)
{
    TemplateValues values { "0.2.1", "linux", "x86_64", "deb" };
    // {{target}} occurs twice, in the path and in the query, and both places must be filled.
    EXPECT_EQ(apply_endpoint_template("https://u.example/{{target}}/{{arch}}/{{current_version}}?k={{bundle_type}}&t={{target}}", values),
        "https://u.example/linux/x86_64/0.2.1?k=deb&t=linux");
    EXPECT_EQ(apply_endpoint_template("https://u.example/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/%7B%7Bbundle_type%7D%7D", values),
        "https://u.example/linux-x86_64/0.2.1/deb");
    // An address without placeholders comes back unchanged.
    EXPECT_EQ(apply_endpoint_template("https://u.example/latest.json", values), "https://u.example/latest.json");
}

TEST(ContentLength, AcceptsOnlyPlainUnsignedDecimals)
{
    struct Case {
        char const* value;
        std::optional<std::uint64_t> length;
    };
    // One leading plus and leading zeros are accepted, but spaces, a minus and hex notation are
    // not. 18446744073709551615 is the largest 64-bit value; one more must give nullopt and not
    // wrap round to 0. The bytes C2 B2 are a superscript two in UTF-8, which is not a decimal
    // digit.
    Case const cases[] = {
        { "0", 0 },
        { "1048576", 1048576 },
        { "+12", 12 },
        { "007", 7 },
        { "18446744073709551615", UINT64_MAX },
        { "18446744073709551616", std::nullopt },
        { "+", std::nullopt },
        { "", std::nullopt },
        { "-1", std::nullopt },
        { "1 2", std::nullopt },
        { " 12", std::nullopt },
        { "12a", std::nullopt },
        { "0x10", std::nullopt },
        { "1\xC2\xB2", std::nullopt },
        { "++1", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_content_length(c.value), c.length) << c.value;
}

TEST(UpdateUrl, ParsesAbsoluteAddressesIntoTheirSerializedForm)
{
    struct Case {
        char const* text;
        char const* serialized; // null when refused
        char const* host;
    };
    // The second case combines several rules: scheme and host become lower case, port 443 is
    // dropped as the default for https, and /a/../b shrinks to /b. An international host name is
    // turned into its xn-- form, and an IPv6 host keeps its brackets.
    Case const cases[] = {
        { "https://u.example/latest.json", "https://u.example/latest.json", "u.example" },
        { "HTTPS://U.Example:443/a/../b?q#f", "https://u.example/b?q#f", "u.example" },
        { "https://localhost:47506", "https://localhost:47506/", "localhost" },
        { "https://user:pw@u.example/x y", "https://user:pw@u.example/x%20y", "u.example" },
        { "https://[::1]:8443/x", "https://[::1]:8443/x", "[::1]" },
        { "https://b\xC3\xBC" "cher.example/", "https://xn--bcher-kva.example/", "xn--bcher-kva.example" },
        { "http://u.example/{{target}}", "http://u.example/%7B%7Btarget%7D%7D", "u.example" },
        { "u.example/latest.json", nullptr, "" },
        { "https://", nullptr, "" },
        { "https://u.example:99999/", nullptr, "" },
        { "", nullptr, "" },
    };
    for (auto const& c : cases) {
        auto url = parse_url(c.text);
        ASSERT_EQ(url.has_value(), c.serialized != nullptr) << c.text;
        // A refused address has no text or host to compare.
        if (!url)
            continue;
        EXPECT_EQ(url->text, c.serialized) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
    }
    // The length is given because the text contains a zero byte: 18 characters of address, the
    // zero and an x make 20. Without it the view would end at the zero and hold a valid address.
    EXPECT_FALSE(parse_url(std::string_view("https://u.example/\0x", 20)).has_value());
}
