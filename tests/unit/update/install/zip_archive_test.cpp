/*
 * Covers the path from an untrusted ZIP archive to the installer inside it. `check_entry_path` and
 * `check_link_target` are tested on plain names first; then whole archives built by `make_zip` go
 * through `extract_zip` and `list_zip`, which must agree on what they refuse; last,
 * `find_installer` picks a file from the extracted folder. Each extraction gets its own scratch
 * folder, so the leftovers of a refused archive cannot affect the next case.
 */
#include "update/install/zip_archive.h"
#include "update/install/installer.h"

#include "tests/unit/update/install/scratch_folder.h"
#include "tests/unit/update/install/zip_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace velka::update::install;
using namespace velka::update::install::testing;
using Type = ZipEntry::Type;

namespace {

std::string content_of(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Makes every entry claim an uncompressed size it does not have, in its local header and in the
// central directory, as a crafted archive would.
std::vector<std::uint8_t> with_understated_sizes(std::vector<std::uint8_t> zip, std::uint32_t claimed)
{
    auto const local = std::array<std::uint8_t, 4> { 0x50, 0x4B, 0x03, 0x04 };
    auto const central = std::array<std::uint8_t, 4> { 0x50, 0x4B, 0x01, 0x02 };
    // The uncompressed size is at offset 22 of a local header and at offset 24 of a central
    // directory record. The bound of 28 is 24 plus the 4 bytes written, so neither copy runs past
    // the end. The value is copied in the host's byte order, which matches the ZIP format on a
    // little-endian machine.
    for (std::size_t i = 0; i + 28 <= zip.size(); ++i) {
        if (std::equal(local.begin(), local.end(), zip.begin() + static_cast<long>(i)))
            std::memcpy(&zip[i + 22], &claimed, sizeof claimed);
        else if (std::equal(central.begin(), central.end(), zip.begin() + static_cast<long>(i)))
            std::memcpy(&zip[i + 24], &claimed, sizeof claimed);
    }
    return zip;
}

// Names the entries file0.bin, file1.bin and so on. The repeated letter compresses well, so even a
// large entry makes a small archive.
std::vector<ZipEntry> files(std::size_t count, std::size_t size)
{
    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back({ "file" + std::to_string(i) + ".bin", std::string(size, 'x') });
    return entries;
}

}

TEST(EntryPath, NamesThatStayInsideAndAreValidOnWindows)
{
    // Near misses that must pass: `console.exe` merely begins like a device name, COM0 and COM10
    // lie outside COM1 to COM9, and the dots in `a..b` are part of a name. A `.` component is fine
    // although a name may not end in a dot.
    for (char const* accepted : { "setup.exe", "sub/setup.exe", "sub/", "./setup.exe", "a\\b.txt", "console.exe", "COM0", "COM10.txt",
             "LPT", "auxiliar.txt", "conexi\xC3\xB3n.exe", ".hidden", "a..b" })
        EXPECT_TRUE(check_entry_path(accepted)) << accepted;

    // Both slashes separate components, so `sub\..\..\x.exe` is refused on Linux too. Device names
    // match in any case and up to the first dot, ignoring spaces before it, which catches `nul
    // .txt` and `Nul.tar.gz`. The checks apply to folders as well, as in `sub/aux/x.exe` and
    // `sub./x`. The colon rule also stops drive letters.
    for (char const* refused : { "", "/", "/etc/passwd", "\\windows\\x.exe", "C:/x.exe", "C:x.exe", "../x.exe", "sub/../../x.exe",
             "sub\\..\\..\\x.exe", "..", "CON", "con.exe", "Nul.tar.gz", "nul .txt", "sub/aux/x.exe", "PRN", "COM1", "com9.log", "LPT1",
             "Lpt9.exe", "file.", "sub./x", "file ", "a<b", "a>b", "a:b", "a\"b", "a|b", "a?b", "a*b", "a\x01" "b", "a\x1f" "b" })
        EXPECT_FALSE(check_entry_path(refused)) << refused;
}

TEST(EntryPath, LinksMustPointInside)
{
    struct LinkCase {
        char const* entry;
        char const* target;
        bool accepted;
    };
    // A target is followed from the folder that holds the link. From `sub/link`, `../setup.exe`
    // goes from depth 1 to 0 and stays inside, while `../../x` would reach -1. The `.` in
    // `sub/./link` adds no depth. `sub/../../x` fails because it climbs out after entering `sub`.
    std::vector<LinkCase> const cases {
        { "link", "setup.exe", true },
        { "link", "sub/setup.exe", true },
        { "sub/link", "../setup.exe", true },
        { "sub/./link", "../setup.exe", true },
        { "link", ".", true },
        { "link", "..", false },
        { "link", "../x", false },
        { "sub/link", "../../x", false },
        { "link", "sub/../../x", false },
        { "link", "/etc/passwd", false },
        { "link", "C:\\Windows", false },
        { "link", "", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(static_cast<bool>(check_link_target(c.entry, c.target)), c.accepted) << c.entry << " -> " << c.target;
}

TEST(ZipArchive, ExtractsAGoodArchiveAndFindsItsInstaller)
{
    ScratchFolder scratch;
    auto zip = make_zip({
        { "readme.txt", "read me" },
        { "sub/", "", Type::Folder },
        { "sub/other.msi", "inner package" },
        { "setup.exe", "MZ setup program" },
        { "latest", "sub/other.msi", Type::Link },
    });
    ASSERT_TRUE(extract_zip(zip, scratch.path()));
    EXPECT_EQ(content_of(scratch.path() / "setup.exe"), "MZ setup program");
    EXPECT_EQ(content_of(scratch.path() / "sub" / "other.msi"), "inner package");
    // Compares the target stored in the link, which must be kept as written and not resolved to a
    // full path.
    EXPECT_EQ(std::filesystem::read_symlink(scratch.path() / "latest"), "sub/other.msi");

    // `sub/other.msi` is an installer by its extension but lies in a subfolder, and `latest` leads
    // to it without having the extension itself, so `setup.exe` is the one to find.
    auto installer = find_installer(scratch.path(), DebianPackages::Recognised);
    ASSERT_TRUE(installer) << installer.error().message;
    EXPECT_EQ(installer->kind, InstallerKind::Nsis);
    EXPECT_EQ(installer->path, scratch.path() / "setup.exe");

    auto listed = list_zip(zip);
    ASSERT_TRUE(listed);
    // The list keeps the archive's order and spelling, including the folder's trailing slash.
    EXPECT_EQ(*listed, (std::vector<std::string> { "readme.txt", "sub/", "sub/other.msi", "setup.exe", "latest" }));
}

TEST(ZipArchive, RefusesEntriesThatLeaveTheFolderAndDamagedArchives)
{
    // Gives the absolute path case a real, writable target, so an entry that got through would
    // leave a file that the check after the loop can see.
    ScratchFolder outside;
    auto absolute_target = outside.path() / "absolute.exe";
    std::string const content = "MZ setup program, long enough to be worth damaging";
    // Stored without compression so that the content appears unchanged in the archive and can be
    // searched for below.
    auto good = make_zip({ { "setup.exe", content } }, ZipCompression::Store);
    auto truncated = std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    // One byte of the stored data changed: only the checksum can tell.
    auto flipped = good;
    auto data = std::search(flipped.begin(), flipped.end(), content.begin(), content.end());
    ASSERT_NE(data, flipped.end());
    // Changes the `r` of "program" into an `s`; sizes and headers stay correct.
    data[10] ^= 0x01;

    struct RefusedCase {
        char const* name;
        std::vector<std::uint8_t> zip;
    };
    // The link case also has an entry that would be written through the link, so accepting the
    // link would let a harmless-looking path leave the folder.
    std::vector<RefusedCase> const cases {
        { "dot-dot entry", make_zip({ { "setup.exe", "MZ" }, { "../escaped.exe", "MZ" } }) },
        { "dot-dot inside the path", make_zip({ { "sub/../../escaped.exe", "MZ" } }) },
        { "absolute path", make_zip({ { absolute_target.string(), "MZ" } }) },
        { "link out of the folder", make_zip({ { "escape", "../../..", Type::Link }, { "escape/x.exe", "MZ" } }) },
        { "absolute link", make_zip({ { "passwd", "/etc/passwd", Type::Link } }) },
        { "reserved name", make_zip({ { "CON.exe", "MZ" } }) },
        { "reserved folder name", make_zip({ { "sub/aux/setup.exe", "MZ" } }) },
        { "trailing dot", make_zip({ { "setup.exe.", "MZ" } }) },
        { "truncated archive", truncated },
        { "damaged data", flipped },
    };
    for (auto const& c : cases) {
        ScratchFolder folder;
        EXPECT_FALSE(extract_zip(c.zip, folder.path())) << c.name;
        // Listing has to refuse the same archives although it writes nothing. That includes the
        // damaged one, whose fault shows when the entry's data is read.
        EXPECT_FALSE(list_zip(c.zip)) << c.name;
    }
    EXPECT_TRUE(outside.is_empty());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "escaped.exe"));
}

TEST(ZipArchive, StaysWithinItsLimits)
{
    // 1000 unpacked bytes in total and 4 entries.
    ArchiveLimits const limits { 1000, 4 };
    struct LimitCase {
        char const* name;
        std::vector<std::uint8_t> zip;
        bool accepted;
    };
    // The byte limit is inclusive and counts across entries: 1000 passes, 1001 fails, and so do
    // two files of 501, which make 1002. Folders and links count as entries, so a folder, two
    // files and a link use up the limit of 4.
    std::vector<LimitCase> const cases {
        { "one entry at the size limit", make_zip(files(1, 1000)), true },
        { "one entry above the size limit", make_zip(files(1, 1001)), false },
        { "entries above the size limit together", make_zip(files(2, 501)), false },
        { "as many entries as allowed", make_zip({ { "sub/", "", Type::Folder }, { "sub/a", "a" }, { "b", "b" }, { "l", "b", Type::Link } }),
            true },
        { "one entry too many", make_zip({ { "sub/", "", Type::Folder }, { "sub/a", "a" }, { "b", "b" }, { "c", "c" }, { "d", "d" } }),
            false },
        // The sizes that the archive states pass; the data that comes out does not.
        { "compressed entry that understates its size", with_understated_sizes(make_zip(files(1, 1 << 20)), 10), false },
    };
    for (auto const& c : cases) {
        ScratchFolder folder;
        EXPECT_EQ(static_cast<bool>(extract_zip(c.zip, folder.path(), limits)), c.accepted) << c.name;
        EXPECT_EQ(static_cast<bool>(list_zip(c.zip, limits)), c.accepted) << c.name;
    }

    ScratchFolder folder;
    // Here 1048576 bytes come out of an entry that claims 10. The message must name the real limit
    // and the entry at fault, which shows that the refusal came from counting the output.
    auto refused = extract_zip(with_understated_sizes(make_zip(files(1, 1 << 20)), 10), folder.path(), limits);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the archive unpacks to more than 1000 bytes, at entry file0.bin");
    // Extraction stops at the block that crosses the limit: what was written stays below it.
    auto written = folder.path() / "file0.bin";
    // A file that was never created counts as 0 bytes, so the check holds whether extraction
    // stopped before or after opening it.
    EXPECT_LE(std::filesystem::exists(written) ? std::filesystem::file_size(written) : 0, 1000u);
}

TEST(InstallerSearch, OnlyTopLevelEntriesWithExactLowerCaseExtensions)
{
    struct SearchCase {
        char const* name;
        std::vector<ZipEntry> entries;
        DebianPackages debian_packages;
        std::optional<InstallerKind> kind;
    };
    // The extension must be the last part of the name, so `setup.exe.txt` does not count. The last
    // two cases use the same archive and differ in whether Debian packages are recognised.
    std::vector<SearchCase> const cases {
        { "installer only in a subfolder", { { "sub/setup.exe", "MZ" }, { "readme.txt", "x" } }, DebianPackages::Recognised, std::nullopt },
        { "upper-case EXE", { { "SETUP.EXE", "MZ" } }, DebianPackages::Recognised, std::nullopt },
        { "upper-case MSI", { { "package.MSI", "x" } }, DebianPackages::Recognised, std::nullopt },
        { "extension inside the name", { { "setup.exe.txt", "x" } }, DebianPackages::Recognised, std::nullopt },
        { "msi package", { { "readme.txt", "x" }, { "package.msi", "x" } }, DebianPackages::Recognised, InstallerKind::Msi },
        { "debian package", { { "velka.deb", "x" } }, DebianPackages::Recognised, InstallerKind::Deb },
        { "debian package where none counts", { { "velka.deb", "x" } }, DebianPackages::Refused, std::nullopt },
    };
    for (auto const& c : cases) {
        ScratchFolder folder;
        ASSERT_TRUE(extract_zip(make_zip(c.entries), folder.path())) << c.name;
        auto installer = find_installer(folder.path(), c.debian_packages);
        // Stops the test on a mismatch, so that `installer->kind` below is not read from a failed
        // result.
        ASSERT_EQ(installer.has_value(), c.kind.has_value()) << c.name;
        if (c.kind) {
            EXPECT_EQ(installer->kind, *c.kind) << c.name;
        }
    }
}
