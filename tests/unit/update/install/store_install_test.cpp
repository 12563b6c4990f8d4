#include "update/install/lower_case.h"
#include "update/install/store_install.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace velka::update::install;

TEST(LowerCase, FullUnicodeLowerCasing)
{
    std::vector<std::pair<std::string, std::string>> const cases {
        { "C:\\Program Files\\WindowsApps", "c:\\program files\\windowsapps" },
        { "\xC3\x80\xC3\x89\xC3\x8E\xC3\x91\xC3\x9E \xC3\x9F\xC3\xBF", "\xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB1\xC3\xBE \xC3\x9F\xC3\xBF" },
        { "\xC4\x80\xC5\xB8\xC5\xBD\xC7\x84", "\xC4\x81\xC3\xBF\xC5\xBE\xC7\x86" },
        { "\xCE\x91\xCE\x92\xCE\xA3\xCE\x86\xCF\x8F", "\xCE\xB1\xCE\xB2\xCF\x83\xCE\xAC\xCF\x97" },
        { "\xD0\x81\xD0\x96\xD0\xAF\xD1\xA0\xD3\x80", "\xD1\x91\xD0\xB6\xD1\x8F\xD1\xA1\xD3\x8F" },
        { "\xD4\xB1\xE1\x82\xA0\xE2\x84\xAA\xEF\xBC\xA1\xF0\x90\x90\x80", "\xD5\xA1\xE2\xB4\x80k\xEF\xBD\x81\xF0\x90\x90\xA8" },
        { "\xC4\xB0", "i\xCC\x87" },
        { "A\xFF" "B\xC3", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" },
        { "\xE2\x82" "A", "\xEF\xBF\xBD\xEF\xBF\xBD" "a" },
        // An overlong form and a surrogate: each of their bytes becomes a replacement character.
        { "\xC0\xAF\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
    };
    for (auto const& [text, lowered] : cases)
        EXPECT_EQ(to_lower_utf8(text), lowered) << text;
}

TEST(StoreInstall, WindowsStoreFolderBetweenBackslashes)
{
    std::vector<std::pair<std::string, bool>> const cases {
        { "C:\\Program Files\\WindowsApps\\VELKA_0.2.1_x64__abc\\VELKA.exe", true },
        { "C:\\PROGRAM FILES\\WINDOWSAPPS\\VELKA\\VELKA.exe", true },
        { "D:\\wInDoWsApPs\\VELKA.exe", true },
        { "C:\\Usuarios\\Jos\xC3\x89\\WindowsApps\\VELKA.exe", true },
        { "C:\\\xFF\\WindowsApps\\VELKA.exe", true },
        { "C:\\Program Files\\MyWindowsAppsTools\\VELKA.exe", false },
        { "C:\\WindowsApps.old\\VELKA.exe", false },
        { "C:\\Program Files\\WindowsApps", false },
        { "/opt/WindowsApps/velka", false },
        { "C:\\W\xC4\xB0NDOWSAPPS\\VELKA.exe", false },
        { "C:\\Program Files\\VELKA\\VELKA.exe", false },
    };
    for (auto const& [path, store] : cases)
        EXPECT_EQ(is_store_install({ .executable_path = path }), store) << path;
    EXPECT_FALSE(is_store_install({ .executable_path = std::nullopt }));
}

TEST(StoreInstall, FlatpakAndSnapSandboxes)
{
    EXPECT_FALSE(is_store_install({ .executable_path = "/usr/bin/velka" }));
    EXPECT_TRUE(is_store_install({ .executable_path = std::nullopt, .flatpak_id = "es.velka.escritorio" }));
    EXPECT_TRUE(is_store_install({ .executable_path = "/snap/velka/12/velka", .snap = "/snap/velka/12" }));
}

TEST(StoreInstall, ReadsTheSandboxMarkersOfThisProcess)
{
    ::setenv("FLATPAK_ID", "es.velka.escritorio", 1);
    ::setenv("SNAP", "/snap/velka/12", 1);
    auto marked = current_store_install_facts("/usr/bin/velka");
    ::unsetenv("FLATPAK_ID");
    ::unsetenv("SNAP");
    auto plain = current_store_install_facts(std::nullopt);

    EXPECT_EQ(marked.executable_path, "/usr/bin/velka");
    EXPECT_EQ(marked.flatpak_id, "es.velka.escritorio");
    EXPECT_EQ(marked.snap, "/snap/velka/12");
    EXPECT_TRUE(is_store_install(marked));
    EXPECT_FALSE(plain.flatpak_id);
    EXPECT_FALSE(plain.snap);
    EXPECT_FALSE(is_store_install(plain));
}
