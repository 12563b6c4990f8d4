/*
 * Checks that `recognise_update_file` tells ZIP, NSIS, MSI and Debian updates apart by their first
 * bytes, and that other input gets one fixed error message. Many cases sit right at a length
 * limit, since a header that is cut short must be refused rather than guessed from its beginning.
 */
#include "update/install/installer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace velka::update::install;
using namespace std::string_literals;

namespace {

std::vector<std::uint8_t> bytes_of(std::string const& text) { return { text.begin(), text.end() }; }

// The first member header of an ar archive: name, date, owner, group, mode, size, "`\n".
std::string ar_member_header(std::string name)
{
    // Pads with spaces up to the fixed column width. The value must not be longer than the width,
    // or the unsigned subtraction wraps around.
    auto field = [](std::string value, std::size_t width) { return value + std::string(width - value.size(), ' '); };
    // The widths add up to the 60 bytes of an ar header: 16 + 12 + 6 + 6 + 8 + 10, and 2 for the
    // end mark.
    return field(std::move(name), 16) + field("1700000000", 12) + field("0", 6) + field("0", 6) + field("100644", 8) + field("4", 10) + "`\n";
}

struct KindCase {
    char const* name;
    std::string bytes;
    std::optional<UpdateFileKind> kind;
};

}

TEST(UpdateFileKind, RecognisedFromTheFirstBytes)
{
    std::string const msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s;
    // `PK` alone proves nothing: the two bytes after it must match too, or a complete ZIP header
    // must follow `PK00`. `MZ` needs nothing more and wins even when ZIP bytes come next. An ar
    // archive counts just when its first member is `debian-binary`, with or without the slash that
    // GNU ar appends, and 59 of the 60 header bytes are too few.
    std::vector<KindCase> const cases {
        { "zip local header", "PK\x03\x04"s, UpdateFileKind::Zip },
        { "zip empty archive", "PK\x05\x06"s + std::string(18, '\0'), UpdateFileKind::Zip },
        { "zip spanned marker", "PK\x07\x08"s, UpdateFileKind::Zip },
        { "zip PK00 prefix", "PK00PK\x03\x04"s, UpdateFileKind::Zip },
        { "zip three bytes", "PK\x03"s, std::nullopt },
        { "PK00 prefix cut short", "PK00PK\x03"s, std::nullopt },
        { "P but no zip", "PKZIP archive"s, std::nullopt },
        { "lone P", "P"s, std::nullopt },
        { "MZ alone", "MZ"s, UpdateFileKind::Nsis },
        { "MZ then anything", "MZPK\x03\x04 rest"s, UpdateFileKind::Nsis },
        { "lone M", "M"s, std::nullopt },
        { "compound file", msi + "rest"s, UpdateFileKind::Msi },
        { "compound file cut short", msi.substr(0, 7), std::nullopt },
        { "debian package", "!<arch>\n"s + ar_member_header("debian-binary") + "2.0\n"s, UpdateFileKind::Deb },
        { "debian package from GNU ar", "!<arch>\n"s + ar_member_header("debian-binary/") + "2.0\n"s, UpdateFileKind::Deb },
        { "ar archive of something else", "!<arch>\n"s + ar_member_header("control.tar.gz"), std::nullopt },
        { "ar header cut short", "!<arch>\n"s + ar_member_header("debian-binary").substr(0, 59), std::nullopt },
        { "empty", ""s, std::nullopt },
        { "text", "#!/bin/sh\n"s, std::nullopt },
    };
    for (auto const& c : cases) {
        auto result = recognise_update_file(bytes_of(c.bytes), DebianPackages::Recognised);
        if (c.kind) {
            ASSERT_TRUE(result) << c.name << ": " << result.error().message;
            EXPECT_EQ(*result, *c.kind) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().message, "invalid updater binary format") << c.name;
        }
    }
}

// The same bytes are accepted in the table above; here the caller's setting alone refuses them,
// with the message used for an unknown file.
TEST(UpdateFileKind, DebianPackageRefusedWhereItCannotBeInstalled)
{
    auto package = bytes_of("!<arch>\n"s + ar_member_header("debian-binary") + "2.0\n"s);
    auto result = recognise_update_file(package, DebianPackages::Refused);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "invalid updater binary format");
}
