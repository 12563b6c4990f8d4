/*
 * Checks how a content type is chosen from the first bytes of a body and the suffix of its path. A
 * recognised signature normally beats the suffix, the suffix decides for the rest, and text/html
 * is the answer when neither is known.
 */
#include "assets/content_type.h"

#include <gtest/gtest.h>
#include <string>

namespace velka::assets {
namespace {

using namespace std::string_literals;

TEST(ContentType, SignatureFirstThenSuffix)
{
    // The s suffix makes a std::string, which keeps the NUL bytes; a plain literal would be cut at
    // the first one.
    auto const png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
    // A ".svg" path wins even over a PNG signature. An HTML tag must be complete: "<p>" counts,
    // but "<pre>" and an unclosed doctype do not. Suffixes are case-sensitive, so "a.CSS" falls
    // through to text/html.
    struct {
        std::string body;
        std::string_view path;
        std::string_view type;
    } const cases[] = {
        { png, "aguila-negra.png", "image/png" },
        { png, "disguised.txt", "image/png" },
        { png, "drawing.svg", "image/svg+xml" },
        { "<?xml version=\"1.0\"?><svg/>", "drawing.svg", "image/svg+xml" },
        { "<?xml version=\"1.0\"?><feed/>", "feed.txt", "text/xml" },
        { "\n  <!doctype html><p>", "page.txt", "text/html" },
        { "<!DOCTYPE html>", "index.html", "text/html" },
        { "<p>x</p>", "note.txt", "text/html" },
        { "<pre>x</pre>", "note.txt", "text/plain" },
        { "<!DOCTYPE html", "truncated.txt", "text/plain" },
        { "\xEF\xBB\xBF" "console.log(1)", "boot.js", "text/javascript" },
        { "GIF89a....", "a.bin", "image/gif" },
        { "\0\0\0\x18" "ftypmp42"s, "clip.bin", "video/mp4" },
        { "RIFF\x10\0\0\0WEBPVP8 "s, "a", "image/webp" },
        { "%PDF-1.7", "a.html", "application/pdf" },
        { "wOF2....", "font", "font/woff2" },
        { "", "boot.js", "text/javascript" },
        { "a", "a.mjs", "text/javascript" },
        { "a", "a.css", "text/css" },
        { "a", "a.less", "text/css" },
        { "a", "a.sass", "text/css" },
        { "a", "a.styl", "text/css" },
        { "a", "a.csv", "text/csv" },
        { "a", "a.ico", "image/vnd.microsoft.icon" },
        { "a", "a.json", "application/json" },
        { "a", "a.jsonld", "application/ld+json" },
        { "a", "a.mp4", "video/mp4" },
        { "a", "a.bin", "application/octet-stream" },
        { "a", "a.rtf", "application/rtf" },
        { "a", "a.txt", "text/plain" },
        { "a", "a.CSS", "text/html" },
        { "a", "a.png", "text/html" },
        { "a", "nada", "text/html" },
        { "a", "folder.d/file", "text/html" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        // The length comes from the string, so embedded NULs are part of the input.
        std::span bytes(reinterpret_cast<std::uint8_t const*>(c.body.data()), c.body.size());
        EXPECT_EQ(content_type(bytes, c.path), c.type);
    }
}

}
}
