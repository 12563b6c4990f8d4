#include "facilities/notification_identity.h"
#include "facilities/notification_sound.h"

#include <gtest/gtest.h>

using namespace velka::facilities;

TEST(NotificationSound, Table)
{
    struct Case {
        std::optional<std::string> sound;
        std::optional<std::string> theme_name;
    };
    Case const cases[] = {
        { std::nullopt, std::nullopt },
        { "Default", "message-new-instant" },
        { "IM", "message-new-instant" },
        { "SMS", "message-new-instant" },
        { "Mail", "message-new-email" },
        { "Reminder", "dialog-information" },
        { "Alarm", "alarm-clock-elapsed" },
        { "Alarm2", "alarm-clock-elapsed" },
        { "Alarm9", "alarm-clock-elapsed" },
        { "Alarm10", "alarm-clock-elapsed" },
        { "Call", "phone-incoming-call" },
        { "Call5", "phone-incoming-call" },
        { "Call10", "phone-incoming-call" },
        { "Alarm1", std::nullopt },
        { "Alarm11", std::nullopt },
        { "Alarm02", std::nullopt },
        { "Call0", std::nullopt },
        { "default", std::nullopt },
        { "mail", std::nullopt },
        { "", std::nullopt },
        { "Bell", std::nullopt },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.sound.value_or("(absent)"));
        EXPECT_EQ(sound_theme_name(test.sound), test.theme_name);
    }
}

TEST(NotificationIdentity, DevelopmentBuildsUseTheDesktopsDefault)
{
    struct Case {
        char const* folder;
        bool development;
    };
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
