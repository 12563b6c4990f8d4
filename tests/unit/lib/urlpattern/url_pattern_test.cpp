#include "lib/urlpattern/url_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The remote address pattern of the access rules: the service origin followed by "/*", with an
// empty or absent query and fragment, and an empty, absent or "/" path, each made a wildcard.
velka::UrlPattern remote_pattern(std::string const& source)
{
    auto init = velka::parse_url_pattern_string(source);
    EXPECT_TRUE(init) << init.error().message;
    if (!init->search || init->search->empty())
        init->search = "*";
    if (!init->hash || init->hash->empty())
        init->hash = "*";
    if (!init->pathname || init->pathname->empty() || *init->pathname == "/")
        init->pathname = "*";
    auto pattern = velka::UrlPattern::create(*init);
    EXPECT_TRUE(pattern) << pattern.error().message;
    return std::move(*pattern);
}

TEST(UrlPattern, ServiceOriginPatternAcceptsExactlyTheServiceOrigin)
{
    auto pattern = remote_pattern("https://velka.example/*");
    for (char const* url : { "https://velka.example/", "https://velka.example", "https://velka.example/app/",
             "https://velka.example/app/chat?room=1#last", "https://velka.example/?", "https://velka.example/#x",
             "https://VELKA.example/app/", "https://velka.example:443/app/", "https://user:secret@velka.example/app/" })
        EXPECT_TRUE(pattern.test(url)) << url;
    for (char const* url : { "http://velka.example/", "http://velka.example/app/", "https://sub.velka.example/",
             "https://velka.example.evil/", "https://other.example/", "https://velka.example:8443/",
             "wss://velka.example/", "https://evil.example/https://velka.example/", "https://velka.example@evil.example/",
             "not a url", "" })
        EXPECT_FALSE(pattern.test(url)) << url;
}

TEST(UrlPattern, ServiceOriginPatternKeepsWildcardsWhereTheOriginNamesNone)
{
    auto pattern = remote_pattern("https://velka.example/*");
    EXPECT_EQ(pattern.protocol(), "https");
    EXPECT_EQ(pattern.username(), "*");
    EXPECT_EQ(pattern.password(), "*");
    EXPECT_EQ(pattern.hostname(), "velka.example");
    EXPECT_EQ(pattern.port(), "");
    EXPECT_EQ(pattern.pathname(), "/*");
    EXPECT_EQ(pattern.search(), "*");
    EXPECT_EQ(pattern.hash(), "*");

    auto with_port = remote_pattern("https://127.0.0.1:8443/*");
    EXPECT_TRUE(with_port.test("https://127.0.0.1:8443/app/"));
    EXPECT_FALSE(with_port.test("https://127.0.0.1/app/"));
    EXPECT_FALSE(with_port.test("https://127.0.0.1:8444/app/"));
}

TEST(UrlPattern, MatchesVeryLongUrlsWithoutExhaustingTheStack)
{
    auto pattern = remote_pattern("https://velka.example/*");
    std::string path(256 * 1024, 'a');
    EXPECT_TRUE(pattern.test("https://velka.example/" + path + "?" + path));
    EXPECT_FALSE(pattern.test("https://velka.example.evil/" + path));

    auto groups = velka::UrlPattern::create("https://velka.example/:a+/(b*)x");
    ASSERT_TRUE(groups);
    EXPECT_FALSE(groups->test("https://velka.example/" + std::string(200000, 'b')));
}

TEST(UrlPattern, ExecReportsNamedAndNumberedGroups)
{
    auto pattern = velka::UrlPattern::create("https://*.example.com/:section/(\\d+)");
    ASSERT_TRUE(pattern) << pattern.error().message;
    auto result = pattern->exec("https://chat.example.com/rooms/42?x");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->hostname.groups.size(), 1u);
    EXPECT_EQ(result->hostname.groups[0].first, "0");
    EXPECT_EQ(result->hostname.groups[0].second, "chat");
    ASSERT_EQ(result->pathname.groups.size(), 2u);
    EXPECT_EQ(result->pathname.groups[0].first, "section");
    EXPECT_EQ(result->pathname.groups[0].second, "rooms");
    EXPECT_EQ(result->pathname.groups[1].first, "0");
    EXPECT_EQ(result->pathname.groups[1].second, "42");
    EXPECT_FALSE(pattern->test("https://chat.example.com/rooms/abc"));
    EXPECT_TRUE(pattern->has_regexp_groups());
}

TEST(UrlPattern, RefusesMalformedPatterns)
{
    for (char const* source : { "", "/relative", "https://example.com/(", "https://example.com/:a/:a", "https://exa mple.com/",
             "https://example.com/(\\k<x>)", "https://example.com/((?<=a)b)", "https://example.com/([a-)" })
        EXPECT_FALSE(velka::UrlPattern::create(source)) << source;
}

}
