/*
 * Checks how a page's sound name is turned into a freedesktop sound name on one side and a toast's
 * audio on the other. Both take the same optional name, and one table holds what each must return,
 * so a sound that is audible on one desktop and silent on the other would show.
 */
#include "platform/shared/notification_sound.h"

#include <gtest/gtest.h>

using namespace velka::platform;

// Each row: the page's sound name, the freedesktop sound-theme name (none: suppress-sound), and
// the toast's audio source (none with silent: a silent toast; none without: the default sound).
TEST(NotificationSound, EachDesktopGetsTheTablesSound)
{
    struct Case {
        std::optional<std::string> sound;
        std::optional<std::string> sound_name;
        std::optional<std::string> toast_source;
        bool toast_silent;
    };
    // No sound at all means silence, while "Default" means the desktop's own sound. Alarm and Call
    // exist without a number or with one up to 10, but 0, 1, 11 and a leading zero are unknown
    // names and give silence.
    Case const cases[] = {
        { std::nullopt, std::nullopt, std::nullopt, true },
        { "Default", "message-new-instant", std::nullopt, false },
        { "IM", "message-new-instant", "ms-winsoundevent:Notification.IM", false },
        { "SMS", "message-new-instant", "ms-winsoundevent:Notification.SMS", false },
        { "Mail", "message-new-email", "ms-winsoundevent:Notification.Mail", false },
        { "Reminder", "dialog-information", "ms-winsoundevent:Notification.Reminder", false },
        { "Alarm", "alarm-clock-elapsed", "ms-winsoundevent:Notification.Looping.Alarm", false },
        { "Alarm2", "alarm-clock-elapsed", "ms-winsoundevent:Notification.Looping.Alarm2", false },
        { "Alarm9", "alarm-clock-elapsed", "ms-winsoundevent:Notification.Looping.Alarm9", false },
        { "Alarm10", "alarm-clock-elapsed", "ms-winsoundevent:Notification.Looping.Alarm10", false },
        { "Call", "phone-incoming-call", "ms-winsoundevent:Notification.Looping.Call", false },
        { "Call5", "phone-incoming-call", "ms-winsoundevent:Notification.Looping.Call5", false },
        { "Call10", "phone-incoming-call", "ms-winsoundevent:Notification.Looping.Call10", false },
        // Compared exactly: near names are silence.
        { "Alarm1", std::nullopt, std::nullopt, true },
        { "Alarm11", std::nullopt, std::nullopt, true },
        { "Alarm02", std::nullopt, std::nullopt, true },
        { "Call0", std::nullopt, std::nullopt, true },
        { "Calls", std::nullopt, std::nullopt, true },
        { "default", std::nullopt, std::nullopt, true },
        { "mail", std::nullopt, std::nullopt, true },
        { " Mail", std::nullopt, std::nullopt, true },
        { "Looping.Alarm", std::nullopt, std::nullopt, true },
        { "", std::nullopt, std::nullopt, true },
        { "Bell", std::nullopt, std::nullopt, true },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.sound.value_or("(absent)"));
        // The suppress flag is derived: it is set exactly when there is no sound name.
        EXPECT_EQ(freedesktop_sound(test.sound), (FreedesktopSound { .sound_name = test.sound_name, .suppress_sound = !test.sound_name }));
        // Silence needs a column of its own here, because "Default" has no source either and yet
        // is not silent.
        EXPECT_EQ(toast_audio(test.sound), (ToastAudio { .source = test.toast_source, .silent = test.toast_silent }));
    }
}
