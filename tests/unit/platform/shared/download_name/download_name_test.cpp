/*
 * Checks how a suggested download name becomes one visible file name of at most 200 bytes, and how
 * a free variant of it is found. The search makes the name safe first, then tries numbered forms
 * against a predicate that says which names are taken.
 */
#include "platform/shared/download_name.h"

#include <gtest/gtest.h>

#include <set>

using namespace velka::platform;

TEST(DownloadName, MakesTheSuggestedNameASingleVisibleFile)
{
    // Uses string_view so that the row with a zero byte can give its length of 9; a plain literal
    // would end at that byte.
    struct Case {
        std::string_view suggested;
        std::string_view expected;
    } const cases[] = {
        { "informe.pdf", "informe.pdf" },
        { "Foto de año nuevo.jpg", "Foto de año nuevo.jpg" },
        { "../../etc/passwd", "_.._etc_passwd" },
        { "/etc/passwd", "_etc_passwd" },
        { "carpeta\\archivo.txt", "carpeta_archivo.txt" },
        { ".bashrc", "bashrc" },
        { "...", "descarga" },
        { "..", "descarga" },
        { "", "descarga" },
        { "   ", "descarga" },
        { " . nota.txt", "nota.txt" },
        { "nota.txt. . ", "nota.txt" },
        { std::string_view("a\0b\nc.txt", 9), "a_b_c.txt" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(safe_download_name(c.suggested), c.expected) << "suggested: " << c.suggested;
}

TEST(DownloadName, CutsALongNameKeepingItsExtensionAndWholeCharacters)
{
    std::string stem;
    for (int i = 0; i < 150; ++i)
        stem += "ñ";
    auto const name = safe_download_name(stem + ".tar");
    // The limit is in bytes. The stem has 150 letters of two bytes each, so 98 of them and ".tar"
    // make exactly 200.
    EXPECT_LE(name.size(), 200u);
    EXPECT_TRUE(name.ends_with("ñ.tar")) << name;

    auto const without_extension = safe_download_name(std::string(300, 'x'));
    EXPECT_EQ(without_extension, std::string(200, 'x'));

    // Stray continuation bytes are cut like any other text: the stem never vanishes and the name
    // never starts with the extension's dot.
    auto const stray = safe_download_name("a" + std::string(200, '\x80') + ".bashrc");
    // One byte, 192 stray bytes and the seven of ".bashrc" make 200.
    EXPECT_EQ(stray, "a" + std::string(192, '\x80') + ".bashrc");
    auto const cut_before_a_dot = safe_download_name(std::string(199, 'x') + "." + std::string(150, 'y'));
    // The cut at 200 would leave the dot at the end, where it is trimmed.
    EXPECT_EQ(cut_before_a_dot, std::string(199, 'x'));
}

TEST(DownloadName, NumbersGoBeforeTheExtension)
{
    EXPECT_EQ(numbered_download_name("nota.txt", 0), "nota.txt");
    EXPECT_EQ(numbered_download_name("nota.txt", 1), "nota (1).txt");
    // Only the last dot starts the extension.
    EXPECT_EQ(numbered_download_name("copia.tar.gz", 2), "copia.tar (2).gz");
    EXPECT_EQ(numbered_download_name("LEEME", 3), "LEEME (3)");
    EXPECT_EQ(numbered_download_name("_config", 1), "_config (1)");
}

TEST(DownloadName, TakesTheFirstNameNotTaken)
{
    // The gap at 2 is what the search must find.
    std::set<std::string> existing { "nota.txt", "nota (1).txt", "nota (3).txt" };
    auto taken = [&](std::string const& name) { return existing.contains(name); };
    EXPECT_EQ(free_download_name("otra.txt", taken).value(), "otra.txt");
    EXPECT_EQ(free_download_name("nota.txt", taken).value(), "nota (2).txt");
    EXPECT_EQ(free_download_name("../nota.txt", taken).value(), "_nota.txt");
}

TEST(DownloadName, FailsWhenEveryCandidateIsTaken)
{
    // The search has to give up by itself here, since no name is ever free.
    auto const result = free_download_name("nota.txt", [](std::string const&) { return true; });
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message.find("nota.txt"), std::string::npos);
}
