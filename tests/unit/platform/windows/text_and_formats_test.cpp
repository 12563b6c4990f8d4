/*
 * Checks the text conversions, the durable file writer and the menu captions of the Windows
 * backend by comparing results with literal expectations. The conversion and caption tests are
 * pure calls. The file tests share a fixture that gives each test an empty folder, and they read
 * the bytes back in binary mode so that no line-end translation hides a difference.
 */
#include "platform/durable_file.h"
#include "platform/windows/native_menu.h"
#include "platform/windows/wide_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>

namespace velka::platform::windows_backend {
namespace {

TEST(WideText, CrossesBetweenUtf8AndUtf16AndReplacesWhatCannotCross)
{
    EXPECT_EQ(widen("Edición ñ 😀"), L"Edici\u00f3n \u00f1 \U0001F600");
    EXPECT_EQ(narrow(L"Edici\u00f3n \u00f1 \U0001F600"), "Edición ñ 😀");
    // An unpaired surrogate and a broken UTF-8 sequence each become U+FFFD.
    EXPECT_EQ(narrow(std::wstring(L"a") + wchar_t(0xD800) + L"b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(widen("a\xC3" "b"), L"a\uFFFDb");
    EXPECT_EQ(widen(""), L"");
}

TEST(WideText, SplitsACommandLineByTheSystemsRules)
{
    // Two backslashes before the closing quote stand for one backslash and leave the quote to
    // close the argument, so the last argument ends in a single backslash.
    auto const arguments = split_command_line(L"C:\\p\\velka.exe A \"B with blanks\" \"C:\\x y\\\\\"");
    std::vector<std::string> const expected { "C:\\p\\velka.exe", "A", "B with blanks", "C:\\x y\\" };
    EXPECT_EQ(arguments, expected);
}

class DurableFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        // The process id keeps test processes that run at once out of each other's folder; the
        // removal below clears what an earlier run with the same id left.
        m_folder = std::filesystem::path(base) / (L"velka-durable-" + std::to_wstring(GetCurrentProcessId()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string read(std::filesystem::path const& path)
    {
        std::ifstream file(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    }

    std::filesystem::path m_folder;
};

TEST_F(DurableFile, WritesANewFileThenReplacesItLeavingNoTemporary)
{
    auto const path = m_folder / L"estado ñ.json";
    ASSERT_TRUE(write_file_durably(path, "{}"));
    EXPECT_EQ(read(path), "{}");
    // The explicit length keeps the zero byte: built from the literal alone, the string would stop
    // after "a".
    ASSERT_TRUE(write_file_durably(path, std::string("a\0b", 3)));
    EXPECT_EQ(read(path), std::string("a\0b", 3));
    // One entry in the folder means that only the target is left after both writes.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(DurableFile, FailsInAMissingFolderAndLeavesNothing)
{
    auto const path = m_folder / L"nada" / L"f.json";
    auto written = write_file_durably(path, "x");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find("cannot create a file in"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

}
}

namespace velka::platform::windows_backend {
namespace {

TEST(MenuItemText, MarksTheAccessKeyWithAnAmpersandAndEndsWithTheShortcut)
{
    EXPECT_EQ(menu_item_text("Ventana", 'n', {}), L"Ve&ntana");
    EXPECT_EQ(menu_item_text("Nueva conversación", 'N', Accelerator { static_cast<unsigned>(Modifier::Control), "N" }),
        L"&Nueva conversaci\u00f3n\tCtrl+N");
    // An ampersand that belongs to the text is doubled, or the menu would take it for an access
    // key mark.
    EXPECT_EQ(menu_item_text("Escribir a a&b@velka.test", 'E', {}), L"&Escribir a a&&b@velka.test");
}

}
}
