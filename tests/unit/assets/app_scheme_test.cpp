/*
 * Exercises the path from an app-scheme request to its response: the URI becomes a table key, the
 * entry is decompressed, and headers are added according to what was found. Some tests run on the
 * built-in assets, others on small tables made here to hold damaged entries, no document or nonce
 * placeholders. The helpers wrap one GET and turn headers into comparable strings and maps.
 * Between them the tests fix the fallback to the boot document, the 500 answer when that is
 * missing too, and how hashes and nonces enter the security policy.
 */
#include "assets/app_scheme.h"
#include "assets/asset_path.h"
#include "assets/content_security_policy.h"
#include "config/configuration.h"
#include "config/build_settings.h"
#include "assets/generator/document_build.h"
#include "tests/unit/assets/test_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

namespace velka::assets {
namespace {

using testing::as_text;
using testing::compressed_entry;

constexpr std::string_view origin = "velka://localhost";

AppSchemeSettings settings()
{
    return { std::string(origin), config::content_security_policy(build::service_origin), build::service_origin };
}

platform::SchemeResponse get(AssetTable const& table, std::string uri)
{
    return serve_app_request(table, settings(), { "GET", std::move(uri) });
}

// A missing header becomes a visible marker, so that absence can be compared like a value and is
// not confused with an empty header.
std::string header(platform::SchemeResponse const& response, std::string_view name)
{
    auto const* value = response.header(name);
    return value ? *value : "<absent>";
}

// Directive name -> sources, as the policy header lists them.
std::map<std::string, std::string> directives(std::string const& policy)
{
    std::map<std::string, std::string> result;
    // Captures a directive's name, then everything up to the next semicolon: "img-src 'self'
    // data:; " gives img-src with the value "'self' data:". A directive without sources maps to an
    // empty string.
    std::regex directive("([a-z-]+) ?([^;]*)(; |$)");
    for (std::sregex_iterator it(policy.begin(), policy.end(), directive), end; it != end; ++it)
        result[(*it)[1]] = (*it)[2];
    return result;
}

TEST(BuiltinAssetTable, HoldsTheBootPageWithTheServiceOriginAndOneScriptHash)
{
    auto table = builtin_asset_table();
    EXPECT_THAT(table.keys(), ::testing::ElementsAre("/aguila-blanca.png", "/aguila-negra.png", "/arranque.css", "/arranque.js", "/detenido.html", "/index.html"));

    auto script = as_text(table.get("/arranque.js").value());
    // The origin has to stand in the script as a quoted string with "/app/" after it, which shows
    // that the placeholder was replaced.
    EXPECT_THAT(script, ::testing::HasSubstr(std::string("\"") + build::service_origin + "/app/\""));
    EXPECT_THAT(script, ::testing::Not(::testing::HasSubstr("@SERVICE_ORIGIN@")));
    EXPECT_THAT(script, ::testing::HasSubstr("\r\n")) << "scripts are stored as written";

    auto document = as_text(table.get("/index.html").value());
    EXPECT_THAT(document, ::testing::StartsWith("<!DOCTYPE html>"));
    // Unlike scripts, the document loses its carriage returns. An HTML parser turns CRLF into LF,
    // so an inline script hashed with its CRLFs would not match the hash the browser computes.
    EXPECT_THAT(document, ::testing::Not(::testing::HasSubstr("\r")));
    EXPECT_THAT(document, ::testing::Not(::testing::HasSubstr("NONCE")));

    // A SHA-256 digest is 32 bytes, or 256 bits; at 6 bits a character that takes 43 base64
    // characters and one "=" of padding.
    EXPECT_THAT(table.hashes_for("/index.html"), ::testing::ElementsAre(::testing::MatchesRegex("'sha256-[A-Za-z0-9+/]{43}='")));
    // A key with no inline list still gets the hashes common to the whole table, which is why a
    // stylesheet and the boot page agree.
    EXPECT_EQ(table.hashes_for("/arranque.css"), table.hashes_for("/index.html")) << "no inline list of its own";

    // The stopped page's one script is inline: its hash goes to its own policy, not the boot page's.
    auto stopped = table.hashes_for("/detenido.html");
    ASSERT_EQ(stopped.size(), 2u);
    // The common hash comes first and the page's own inline hash after it.
    EXPECT_EQ(stopped[0], table.hashes_for("/index.html")[0]);
    EXPECT_THAT(stopped[1], ::testing::MatchesRegex("'sha256-[A-Za-z0-9+/]{43}='"));
    EXPECT_NE(stopped[1], stopped[0]);
}

// One request and its expected result; served_key names the table entry whose bytes the body must
// equal, which may differ from the path asked for.
struct ServeCase {
    std::string_view uri;
    std::string_view served_key;
    std::string_view content_type;
};

TEST(AppScheme, FindsAssetsAndFallsBackToTheDocument)
{
    auto table = builtin_asset_table();
    // Query and fragment are cut off in either order, and escapes are decoded before the lookup,
    // so "%2D" finds the name with a hyphen. A ".." segment leads to the document even where the
    // resolved path would exist, as in "/x/../arranque.css". Keys are case-sensitive. The host
    // must match as a whole: "localhost.evil" begins with the right text and still gets the
    // document.
    ServeCase const cases[] = {
        { "velka://localhost/", "/index.html", "text/html" },
        { "velka://localhost", "/index.html", "text/html" },
        { "velka://localhost/index.html", "/index.html", "text/html" },
        { "velka://localhost/index", "/index.html", "text/html" },
        { "velka://localhost/arranque.js?v=2#x", "/arranque.js", "text/javascript" },
        { "velka://localhost/arranque.js#x?v=2", "/arranque.js", "text/javascript" },
        { "velka://localhost/arranque.js/", "/arranque.js", "text/javascript" },
        { "velka://localhost/nada", "/index.html", "text/html" },
        { "velka://localhost/aguila%2Dnegra.png", "/aguila-negra.png", "image/png" },
        { "velka://localhost/aguila-blanca.png", "/aguila-blanca.png", "image/png" },
        { "velka://localhost//arranque.css", "/arranque.css", "text/css" },
        { "velka://localhost/.\\arranque.css", "/arranque.css", "text/css" },
        { "velka://localhost/%5Carranque.css", "/arranque.css", "text/css" },
        { "velka://localhost/x/../arranque.css", "/index.html", "text/html" },
        { "velka://localhost/../arranque.css", "/index.html", "text/html" },
        { "velka://localhost/..%2F..%2Fetc%2Fpasswd", "/index.html", "text/html" },
        { "velka://localhost/arranque.js%00", "/index.html", "text/html" },
        { "velka://localhost/%FF%C0%AF", "/index.html", "text/html" },
        { "velka://localhost/ARRANQUE.JS", "/index.html", "text/html" },
        { "https://velka.example/arranque.js", "/index.html", "text/html" },
        { "velka://localhost.evil/arranque.js", "/index.html", "text/html" },
        { "", "/index.html", "text/html" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.uri);
        auto response = get(table, std::string(c.uri));
        // A path that is not found is no error to the page: it gets the document with status 200.
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), origin);
        EXPECT_EQ(response.body, table.get(c.served_key).value());
        EXPECT_EQ(header(response, "Content-Type"), c.content_type);
        // The policy accompanies the document and is absent from scripts, styles and images.
        EXPECT_EQ(response.header("Content-Security-Policy") != nullptr, c.served_key == "/index.html");
        // The document opens the connection to the service that its probe will use.
        EXPECT_EQ(header(response, "Link"), c.served_key == "/index.html"
                ? "<" + std::string(build::service_origin) + ">; rel=preconnect" : "<absent>");
    }
}

TEST(AppScheme, AnswersFiveHundredWhenNotEvenTheDocumentIsThere)
{
    // The table holds a stylesheet and no document, so the fallback itself fails.
    AssetTable table({ compressed_entry("/arranque.css", "body{}") }, {}, {});
    // The message shows the key after trimming: one leading and one trailing slash go, so
    // "//nada/" is reported as "/nada", and an empty path is reported as index.html. Invalid bytes
    // appear as U+FFFD.
    struct {
        std::string_view uri;
        std::string_view body;
    } const cases[] = {
        { "velka://localhost/", "asset not found: index.html" },
        { "velka://localhost//nada/", "asset not found: /nada" },
        { "velka://localhost/nada", "asset not found: nada" },
        { "velka://localhost/a%FFb%E2%82", "asset not found: a\xEF\xBF\xBD" "b\xEF\xBF\xBD" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.uri);
        auto response = get(table, std::string(c.uri));
        EXPECT_EQ(response.status, 500);
        EXPECT_EQ(header(response, "Content-Type"), "text/plain");
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), origin);
        EXPECT_EQ(header(response, "Content-Security-Policy"), "<absent>");
        EXPECT_EQ(header(response, "Link"), "<absent>");
        EXPECT_EQ(as_text(response.body), c.body);
    }
    // The entry that does exist is still served, so the failures above come from the missing
    // document and not from the table.
    EXPECT_EQ(get(table, "velka://localhost/arranque.css").status, 200);
}

TEST(AppScheme, PercentDecodingReplacesInvalidUtf8)
{
    // A percent sign without two hex digits after it stays as written. For invalid UTF-8, a
    // cut-off but valid beginning becomes one U+FFFD, as F0 9F 98 does. Bytes that cannot begin a
    // valid sequence are replaced one by one: C0 AF gives two, the surrogate ED A0 80 three, and
    // F4 90 80 80, above U+10FFFF, four. Bytes that arrive unescaped are checked as well, as the
    // last row shows.
    struct {
        std::string_view encoded;
        std::string_view decoded;
    } const cases[] = {
        { "caf%C3%A9%20y%2fo", "caf\xC3\xA9 y/o" },
        { "100%", "100%" },
        { "%zz%4", "%zz%4" },
        { "%FF", "\xEF\xBF\xBD" },
        { "%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "%F0%9F%98.", "\xEF\xBF\xBD." },
        { "%F4%90%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "%F0%9F%98%80", "\xF0\x9F\x98\x80" },
        { "\xC3(", "\xEF\xBF\xBD(" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.encoded));
        EXPECT_EQ(percent_decode(c.encoded), c.decoded);
    }
}

TEST(AppScheme, CorruptedEntryCountsAsMissing)
{
    auto good = compressed_entry("/index.html", "<!DOCTYPE html><p>boot</p>");
    auto truncated = compressed_entry("/app.js", "console.log('a fairly long script body');");
    // Half a compressed stream: decompression runs out of input before the end.
    truncated.compressed.resize(truncated.compressed.size() / 2);
    auto trailing = compressed_entry("/other.js", "x");
    // A complete stream with one byte after it must be refused too; the decoder may not stop at
    // the end of the stream and ignore the rest.
    trailing.compressed.push_back(0);
    AssetTable table({ good, truncated, trailing, { "/garbage.js", { 0xFF, 0xFF, 0xFF } } }, {}, {});

    EXPECT_FALSE(table.get("/app.js"));
    EXPECT_FALSE(table.get("/other.js"));
    // A damaged entry takes the same route as an unknown path, so the request is answered with the
    // document and its content type, not with partial data.
    for (auto const* uri : { "velka://localhost/app.js", "velka://localhost/other.js", "velka://localhost/garbage.js" }) {
        SCOPED_TRACE(uri);
        auto response = get(table, uri);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(as_text(response.body), "<!DOCTYPE html><p>boot</p>");
        EXPECT_EQ(header(response, "Content-Type"), "text/html");
    }

    // When the damaged entry is the document itself, nothing is left to fall back to.
    AssetTable broken({ { "/index.html", {} } }, {}, {});
    EXPECT_EQ(get(broken, "velka://localhost/").status, 500);
}

TEST(AppScheme, BootPagePolicyAddsTheScriptHashAfterSelf)
{
    auto table = builtin_asset_table();
    auto configured = directives(config::content_security_policy(build::service_origin));
    auto served = directives(header(get(table, "velka://localhost/"), "Content-Security-Policy"));

    EXPECT_EQ(served["script-src"], "'self' " + table.hashes_for("/index.html").at(0));
    EXPECT_THAT(served["script-src"], ::testing::MatchesRegex("'self' 'sha256-[^ ]+'"));
    // With script-src taken out of both maps, the rest must be identical, so serving the page may
    // not add, drop or alter another directive.
    served.erase("script-src");
    configured.erase("script-src");
    EXPECT_EQ(served, configured);
    // Read after the comparison, because operator[] on a map inserts the key when it is absent.
    EXPECT_EQ(configured["connect-src"], build::service_origin);
}

TEST(AppScheme, EveryNoncePlaceholderGetsItsOwnNonceInThePolicy)
{
    // Two style elements, two scripts with a source and one inline script, to cover the different
    // ways an element can be admitted by the policy.
    auto document = generator::build_document(
        "<!DOCTYPE html><html><head><style>p{color:red}</style><style>b{}</style></head><body>"
        "<script src=\"https://cdn.example/lib.js\"></script><script src=\"local.js\"></script>"
        "<script>go()</script></body></html>")
                        .value();
    // The second argument holds hashes common to all documents, the third those of a single page;
    // the policy below has to contain both.
    AssetTable table({ compressed_entry("/index.html", "<p>boot</p>"), compressed_entry("/page.html", document.text) },
        { "'sha256-file'" }, { { "/page.html", document.inline_script_hashes } });

    auto nonces_of = [](std::string const& body) {
        std::vector<std::string> nonces;
        std::regex nonce("nonce=\"([0-9]+)\"");
        for (std::sregex_iterator it(body.begin(), body.end(), nonce), end; it != end; ++it)
            nonces.push_back((*it)[1]);
        return nonces;
    };

    // No entry is called "/page": the lookup finds it by adding ".html".
    auto response = get(table, "velka://localhost/page");
    auto body = as_text(response.body);
    EXPECT_THAT(body, ::testing::Not(::testing::HasSubstr("NONCE")));
    auto nonces = nonces_of(body);
    // Each style gets a nonce, but only one of the three scripts does. Matches come in document
    // order, so the two styles in the head precede the script.
    ASSERT_EQ(nonces.size(), 3u) << body;
    auto style_a = nonces[0], style_b = nonces[1], script = nonces[2];
    EXPECT_NE(style_a, style_b);

    auto policy = directives(header(response, "Content-Security-Policy"));
    // The order is fixed: the configured source, the nonce, the common hashes, then the page's own
    // inline hash.
    EXPECT_EQ(policy["script-src"], "'self' 'nonce-" + script + "' 'sha256-file' " + document.inline_script_hashes.at(0));
    EXPECT_EQ(policy["style-src"], "'self' 'unsafe-inline' 'nonce-" + style_a + "' 'nonce-" + style_b + "'");
    EXPECT_EQ(header(response, "Content-Type"), "text/html");

    // A second request for the same page must yield other nonces, since a nonce that can be
    // predicted from an earlier response gives no protection.
    EXPECT_NE(nonces_of(as_text(get(table, "velka://localhost/page.html").body)), nonces) << "nonces are fresh per request";
}

}
}
