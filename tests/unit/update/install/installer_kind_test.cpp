/*
 * Checks that installer kinds convert to and from their names, and that the kind recorded in the
 * build agrees with the one the build was configured with.
 */
#include "config/build_settings.h"
#include "update/install/installer.h"

#include <gtest/gtest.h>

#include <string>

using namespace velka::update::install;

TEST(InstallerKind, KnownKindsAreReadAsThemselves)
{
    for (std::string_view name : { "deb", "rpm", "appimage", "msi", "nsis" }) {
        auto kind = installer_kind_from_name(name);
        ASSERT_TRUE(kind.has_value()) << name;
        EXPECT_EQ(installer_kind_name(*kind), name);
    }
}

TEST(InstallerKind, EmptyOrUnknownRecordsMeanNoKind)
{
    // The whole text must match: differences in case, surrounding spaces, prefixes and longer
    // words give no kind.
    for (std::string_view record : { "", "DEB", "deb ", " deb", "de", "debian", "zip", "unknown" })
        EXPECT_EQ(installer_kind_from_name(record), std::nullopt) << '"' << record << '"';
}

TEST(InstallerKind, ProgramReadsTheKindItsBuildRecorded)
{
    std::string_view recorded = velka::build::package_kind;
    std::string_view configured = VELKA_CONFIGURED_PACKAGE_KIND;
    EXPECT_EQ(recorded, configured);
    // An empty setting is valid and means no kind; calling `value()` on it would throw.
    if (configured.empty())
        EXPECT_EQ(installer_kind_from_name(recorded), std::nullopt);
    else
        EXPECT_EQ(installer_kind_name(installer_kind_from_name(recorded).value()), configured);
}
