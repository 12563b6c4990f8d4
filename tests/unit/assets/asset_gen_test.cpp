/*
 * Tests the build step that turns a folder of web files into assets and hash lists, from its
 * smallest part upwards. Script hashing is checked first against fixed digests, and
 * script_hash_source then supplies the expected values for the later tests. Documents are parsed
 * and written back in one normal form, with nonce placeholders put in and inline scripts hashed on
 * the way. build_assets applies this to a real folder, which the AssetFolder fixture creates and
 * removes around each test.
 */
#include "assets/nonce_placeholders.h"
#include "assets/generator/asset_build.h"
#include "assets/generator/document_build.h"
#include "assets/generator/html_parse.h"
#include "assets/generator/html_serialize.h"
#include "assets/generator/script_hash.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

namespace velka::assets::generator {
namespace {

TEST(ScriptHash, DigestOfTheLineFeedForm)
{
    // The first value is the SHA-256 of empty input. These literals tie the function to the real
    // digest, while the checks below compare its results only with each other.
    EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(script_hash_source("alert('Hello, world.');"), "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");

    // An HTML parser turns CR LF and lone CR into LF before the browser hashes an inline script,
    // so a hash of the raw bytes would not match there.
    auto lf = script_hash_source("var a = 1;\nvar b = 2;\n\nend();\n");
    EXPECT_EQ(script_hash_source("var a = 1;\r\nvar b = 2;\r\n\r\nend();\r\n"), lf);
    EXPECT_EQ(script_hash_source("var a = 1;\rvar b = 2;\r\rend();\r"), lf);
    // Mixed ends count one by one: CR LF followed by a lone CR makes two line feeds.
    EXPECT_EQ(script_hash_source("var a = 1;\r\nvar b = 2;\r\n\rend();\n"), lf);
    EXPECT_NE(script_hash_source("var a = 1;\n\nvar b = 2;\n\nend();\n"), lf) << "CR LF is one line end, not two";
}

std::string reserialize(std::string_view html)
{
    return serialize_html(parse_html(html).value());
}

TEST(HtmlSerializer, WritesBackWhatItParsed)
{
    auto const source = "<!DOCTYPE html>\r\n<html lang=es><head><meta charset=utf-8><title>a &amp; b</title>"
                        "<style>p > a { content: \"&amp;\" }</style></head>\r\n<body>"
                        "<p class=x data-q='say \"hi\" &amp; <go>'>1 &lt; 2 &gt; 0&nbsp;!\r\nnext</p>"
                        "<br><img src=a.png alt=\"\"><input disabled><wbr><!-- note -->"
                        "<svg viewbox=\"0 0 1 1\" xlink:href=\"#a\"><foreignobject></foreignobject><clippath/></svg>"
                        "<pre>\n\nx</pre><textarea>\nkeep</textarea><x-Widget Data-A=1></x-Widget>"
                        "<script>if (a < b && c > d) go('</p>')</script></body></html>";
    // Attributes gain double quotes, and text is escaped again, but style and script contents stay
    // raw because entities are not decoded there. SVG names get their mixed case back, while the
    // custom element is lower-cased. The parser drops one newline right after <pre> and
    // <textarea>; the pre text still starts with another, so an extra one is written for the next
    // parse to drop.
    auto const expected = "<!DOCTYPE html>\n<html lang=\"es\"><head><meta charset=\"utf-8\"><title>a &amp; b</title>"
                          "<style>p > a { content: \"&amp;\" }</style></head>\n<body>"
                          "<p class=\"x\" data-q=\"say &quot;hi&quot; &amp; &lt;go&gt;\">1 &lt; 2 &gt; 0&nbsp;!\nnext</p>"
                          "<br><img src=\"a.png\" alt=\"\"><input disabled=\"\"><wbr><!-- note -->"
                          "<svg viewBox=\"0 0 1 1\" xlink:href=\"#a\"><foreignObject></foreignObject><clipPath></clipPath></svg>"
                          "<pre>\n\nx</pre><textarea>keep</textarea><x-widget data-a=\"1\"></x-widget>"
                          "<script>if (a < b && c > d) go('</p>')</script></body></html>";
    EXPECT_EQ(reserialize(source), expected);
    EXPECT_EQ(reserialize(expected), expected) << "a second pass changes nothing";
}

TEST(HtmlSerializer, KeepsLegacyDoctypeIdentifiers)
{
    // The source has neither a line break after the doctype nor an html tag: the serializer writes
    // the break and the parser supplies the element.
    EXPECT_THAT(reserialize("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\"><p>x"),
        ::testing::StartsWith("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n<html>"));
}

TEST(DocumentBuild, MarksNoncesAndHashesInlineScripts)
{
    auto built = build_document("<html><head><style>p{}</style></head><body>"
                                "<script>first()</script><script src=\"app.js\"></script>"
                                "<script src=\"https://cdn.example/a.js\"></script><script src=\"http://cdn.example/b.js\" nonce=\"old\"></script>"
                                "<script></script><script>\r\nsecond()\r\n</script></body></html>")
                     .value();

    auto script_nonce = "nonce=\"" + std::string(assets::script_nonce_placeholder) + "\"";
    auto style_nonce = "nonce=\"" + std::string(assets::style_nonce_placeholder) + "\"";
    EXPECT_THAT(built.text, ::testing::HasSubstr("<style " + style_nonce + ">p{}</style>"));
    EXPECT_THAT(built.text, ::testing::HasSubstr("<script src=\"app.js\"></script>"));
    // Scripts with an absolute http or https address get the nonce; the relative one above does
    // not.
    EXPECT_THAT(built.text, ::testing::HasSubstr("<script src=\"https://cdn.example/a.js\" " + script_nonce + "></script>"));
    // A nonce already in the source is replaced, as a fixed value would not match the one issued
    // with each response.
    EXPECT_THAT(built.text, ::testing::HasSubstr("<script src=\"http://cdn.example/b.js\" " + script_nonce + "></script>"));
    // The empty script and those with a src add no hash. The last script is hashed with LF, the
    // form in which it is written out.
    EXPECT_THAT(built.inline_script_hashes, ::testing::ElementsAre(script_hash_source("first()"), script_hash_source("\nsecond()\n")));

    EXPECT_TRUE(build_document("<!DOCTYPE html><script src=arranque.js></script>").value().inline_script_hashes.empty());
}

class AssetFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random suffix keeps test processes that run side by side out of each other's folder.
        m_folder = std::filesystem::temp_directory_path() / ("velka-assets-" + std::to_string(randombytes_random()));
        std::filesystem::create_directories(m_folder / "sub");
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    void write(std::string const& name, std::string_view content)
    {
        // Binary mode keeps line ends as given; text mode on Windows would turn LF into CR LF and
        // change contents and hashes.
        std::ofstream(m_folder / name, std::ios::binary) << content;
    }

    std::filesystem::path m_folder;
};

TEST_F(AssetFolder, BuildsKeysContentsAndHashLists)
{
    write("index.html", "<!DOCTYPE html>\r\n<p>hola</p>\r\n");
    write("sub/app.js", "var APP = \"@SERVICE_ORIGIN@/app/\";\r\nvar B = \"@SERVICE_ORIGIN@\";\r\n");
    write("b.mjs", "export {};\n");
    write("page.html", "<script>run()</script>");
    write("note.txt", "@SERVICE_ORIGIN@\r\n");

    auto built = build_assets(m_folder, { "https://chat.example" }).value();

    std::vector<std::string> keys;
    for (auto const& asset : built.assets)
        keys.push_back(asset.key);
    // Assets are sorted by key, and the indexes below depend on it: 1 is "/index.html", 2 is
    // "/note.txt" and 4 is "/sub/app.js".
    EXPECT_THAT(keys, ::testing::ElementsAre("/b.mjs", "/index.html", "/note.txt", "/page.html", "/sub/app.js"));

    auto const script = "var APP = \"https://chat.example/app/\";\r\nvar B = \"https://chat.example\";\r\n";
    EXPECT_EQ(built.assets[4].content, script);
    // The origin is filled in for scripts; a text file keeps both the placeholder and its CR LF.
    EXPECT_EQ(built.assets[2].content, "@SERVICE_ORIGIN@\r\n");
    EXPECT_EQ(built.assets[1].content, "<!DOCTYPE html>\n<html><head></head><body><p>hola</p>\n</body></html>");
    // Hashes follow key order and are taken after the origin is filled in, since that is the text
    // the browser receives.
    EXPECT_THAT(built.script_hashes, ::testing::ElementsAre(script_hash_source("export {};\n"), script_hash_source(script)));

    using Documents = std::vector<std::pair<std::string, std::vector<std::string>>>;
    // A document without inline scripts is still listed, with an empty list.
    EXPECT_EQ(built.inline_script_hashes, (Documents { { "/index.html", {} }, { "/page.html", { script_hash_source("run()") } } }));
}

TEST_F(AssetFolder, MissingFolderFails)
{
    auto built = build_assets(m_folder / "absent", { "https://chat.example" });
    ASSERT_FALSE(built);
    EXPECT_THAT(built.error().message, ::testing::HasSubstr("is not a directory"));
}

}
}
