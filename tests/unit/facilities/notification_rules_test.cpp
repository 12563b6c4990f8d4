/*
 * Checks how the folder of the executable decides whether a notification carries the application's
 * id or leaves the identity to the desktop.
 */
#include "facilities/notification_identity.h"

#include <gtest/gtest.h>

using namespace velka::facilities;

TEST(NotificationIdentity, DevelopmentBuildsUseTheDesktopsDefault)
{
    struct Case {
        char const* folder;
        bool development;
    };
    // The last two folders must be exactly target and then debug or release. A trailing slash does
    // no harm, but a deeper folder, another case or a longer name such as targets does not count.
    Case const cases[] = {
        { "/home/ana/velka/target/debug", true },
        { "/home/ana/velka/target/release", true },
        { "/home/ana/velka/target/release/", true },
        { "target/debug", true },
        { "/usr/bin", false },
        { "/opt/target", false },
        { "/home/ana/target/debug/deps", false },
        { "/home/ana/targets/debug", false },
        { "/home/ana/target/Debug", false },
        { "/home/ana/target/profiling", false },
        { "", false },
        { "/", false },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.folder);
        EXPECT_EQ(is_development_build(test.folder), test.development);
        EXPECT_EQ(notification_identity(test.folder, "es.velka.escritorio"),
            test.development ? std::nullopt : std::optional<std::string>("es.velka.escritorio"));
    }
}
