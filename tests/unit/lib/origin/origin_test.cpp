#include "lib/origin/origin.h"

#include <gtest/gtest.h>

using velka::origin_of;

TEST(Origin, SchemeHostAndPortOfAnAddress)
{
    struct Case {
        char const* url;
        char const* origin;
        char const* host;
    } const cases[] = {
        { "https://velka.example", "https://velka.example", "velka.example" },
        { "https://velka.example/app/?q=1#f", "https://velka.example", "velka.example" },
        { "HTTPS://Velka.Example:443/", "https://velka.example", "velka.example" },
        { "https://localhost:47502", "https://localhost:47502", "localhost" },
        { "http://velka.example:80/", "http://velka.example", "velka.example" },
        { "http://velka.example:443/", "http://velka.example:443", "velka.example" },
        { "https://user:pw@velka.example:8443/", "https://velka.example:8443", "velka.example" },
        { "velka://localhost/index.html", "velka://localhost", "localhost" },
        { "https://[::1]:8443/x", "https://[::1]:8443", "[::1]" },
        { "https://[::1]/x", "https://[::1]", "[::1]" },
        { "https://velka.example\\ayuda", "https://velka.example", "velka.example" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        auto origin = origin_of(c.url);
        ASSERT_TRUE(origin);
        EXPECT_EQ(origin->serialized(), c.origin);
        EXPECT_EQ(origin->host, c.host);
    }
}

TEST(Origin, NoneForAnAddressWithoutAHost)
{
    for (char const* url : { "", "about:blank", "data:text/html,hola", "mailto:soporte@velka.example", "/app/", "https://",
             "https://user@/", "https://:443/", "1https://velka.example/", "ht tp://velka.example/" })
        EXPECT_FALSE(origin_of(url)) << url;
}
