/*
 * Checks that a packaging record is matched exactly against the known kinds, and that the program
 * reports the kind configured for its build.
 */
#include "app/packaged_kind.h"

#include <gtest/gtest.h>

#include <string>

using velka::app::installer_kind_from_record;
using velka::app::packaged_installer_kind;

TEST(PackagedKind, KnownKindsAreReadAsThemselves)
{
    for (std::string_view kind : { "deb", "rpm", "appimage", "msi", "nsis" }) {
        auto read = installer_kind_from_record(kind);
        ASSERT_TRUE(read.has_value()) << kind;
        EXPECT_EQ(*read, kind);
    }
}

TEST(PackagedKind, EmptyOrUnknownRecordsMeanNoKind)
{
    // Upper case, a space on either side, a prefix such as "de" and a longer word such as "debian"
    // all miss.
    for (std::string_view record : { "", "DEB", "deb ", " deb", "de", "debian", "zip", "unknown" })
        EXPECT_EQ(installer_kind_from_record(record), std::nullopt) << '"' << record << '"';
}

TEST(PackagedKind, AnswerOutlivesTheRecordItWasReadFrom)
{
    std::optional<std::string_view> read;
    {
        std::string record = "deb";
        read = installer_kind_from_record(record);
        // Overwriting the buffer makes a view into the record read "xyz" instead of "deb".
        record.assign("xyz");
    }
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, "deb");
}

TEST(PackagedKind, ProgramReportsTheKindItsBuildRecorded)
{
    std::string_view configured = VELKA_CONFIGURED_PACKAGE_KIND;
    // A build without a kind must report none, not an empty string.
    if (configured.empty())
        EXPECT_EQ(packaged_installer_kind(), std::nullopt);
    else
        EXPECT_EQ(packaged_installer_kind(), configured);
}
