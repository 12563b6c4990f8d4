/*
 * Checks how parse_response_headers cuts a raw response head into names and values. The pairs
 * helper flattens its result into standard pairs, so one expectation compares the whole list,
 * order and repeats included.
 */
#include "platform/shared/response_head.h"

#include <gtest/gtest.h>

#include <utility>

using velka::platform::parse_response_headers;

namespace {

std::vector<std::pair<std::string, std::string>> pairs(std::string_view head)
{
    std::vector<std::pair<std::string, std::string>> result;
    for (auto const& header : parse_response_headers(head))
        result.emplace_back(header.name, header.value);
    return result;
}

}

TEST(ResponseHead, SplitsTheLinesAfterTheStatusLine)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(pairs("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length:  12 \r\n\r\n"),
        (Pairs { { "Content-Type", "application/json" }, { "Content-Length", "12" } }));
    // A value keeps its inner colons and blanks; a repeated header stays twice, in order.
    EXPECT_EQ(pairs("HTTP/1.1 302 Found\r\nLocation: https://a.example:8443/x y\r\nSet-Cookie: a\r\nSet-Cookie: b\r\n"),
        (Pairs { { "Location", "https://a.example:8443/x y" }, { "Set-Cookie", "a" }, { "Set-Cookie", "b" } }));
    // Bare line feeds end a line too, and tabs are trimmed like spaces. An empty value still makes
    // a header.
    EXPECT_EQ(pairs("HTTP/1.1 200 OK\nX-Empty:\nX-Tab:\tv\t\n"), (Pairs { { "X-Empty", "" }, { "X-Tab", "v" } }));
}

TEST(ResponseHead, PassesOverWhatIsNoHeader)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The status line is never a header, even one with a colon.
    EXPECT_EQ(pairs("Status: 200\r\n"), Pairs {});
    EXPECT_EQ(pairs(""), Pairs {});
    // Dropped in turn: an empty name, a line without a colon, a blank in the name, a folded line,
    // a carriage return inside a value. The last header counts without a line end.
    EXPECT_EQ(pairs("HTTP/1.1 200 OK\r\n: no name\r\nno colon\r\nBad Name: x\r\n (folded)\r\nX-Cr: a\rb\r\nGood: y"),
        (Pairs { { "Good", "y" } }));
}
