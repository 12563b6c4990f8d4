/*
 * Checks how an installation is recognised as coming from a store, either by a WindowsApps folder
 * in the executable's path or by a Flatpak or Snap marker. The decision works on a plain set of
 * facts, so most cases need no real environment; the last test fills those facts from this
 * process's variables.
 */
#include "update/install/store_install.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace velka::update::install;

TEST(StoreInstall, WindowsStoreFolderBetweenBackslashes)
{
    // WindowsApps must be a whole folder name with a backslash on both sides, in any letter case.
    // A path that ends in the name, a longer name and forward slashes therefore do not count, and
    // bytes that are not valid UTF-8 elsewhere in the path do not stop the match.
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
        // Capital I with a dot lower-cases to i and a combining dot, which breaks the word; the
        // Kelvin sign lower-cases to k; full-width letters stay full-width.
        { "C:\\W\xC4\xB0NDOWSAPPS\\VELKA.exe", false },
        { "C:\\\xE2\x84\xAA\\WindowsApps\\VELKA.exe", true },
        { "C:\\\xEF\xBC\xB7indowsApps\\VELKA.exe", false },
        { "C:\\\xC0\\WindowsApps\\\xED\xA0\x80.exe", true },
        { "C:\\Program Files\\VELKA\\VELKA.exe", false },
    };
    for (auto const& [path, store] : cases)
        EXPECT_EQ(is_store_install({ .executable_path = path }), store) << path;
    EXPECT_FALSE(is_store_install({ .executable_path = std::nullopt }));
}

TEST(StoreInstall, FlatpakAndSnapSandboxes)
{
    EXPECT_FALSE(is_store_install({ .executable_path = "/usr/bin/velka" }));
    // One marker is enough, even when the executable's path is unknown.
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
    // Taken after both variables are removed, so it holds no markers even if the tests themselves
    // run in a sandbox. The earlier facts are checked after the removal too and must still hold
    // their values.
    auto plain = current_store_install_facts(std::nullopt);

    EXPECT_EQ(marked.executable_path, "/usr/bin/velka");
    EXPECT_EQ(marked.flatpak_id, "es.velka.escritorio");
    EXPECT_EQ(marked.snap, "/snap/velka/12");
    EXPECT_TRUE(is_store_install(marked));
    EXPECT_FALSE(plain.flatpak_id);
    EXPECT_FALSE(plain.snap);
    EXPECT_FALSE(is_store_install(plain));
}
