/*
 * Translates a page's sound name into a freedesktop sound name or a Windows toast audio source.
 * Both translations sort the name with sound_kind first, so they agree on what is silent: a
 * missing name and an unknown one alike.
 */
#include "platform/shared/notification_sound.h"

#include <string_view>

namespace velka::platform {

namespace {

// Which row of the sound table a page's sound name falls in.
enum class SoundKind {
    Silent,
    Default,
    // "IM", "Mail", "Reminder", "SMS".
    Event,
    // "Alarm" and "Call", alone or numbered 2 to 10.
    Looping,
};

}

static bool is_looping_name(std::string_view sound, std::string_view stem)
{
    if (!sound.starts_with(stem))
        return false;
    auto number = sound.substr(stem.size());
    // "Alarm" and "Alarm10" pass here and "Alarm2" to "Alarm9" below; "Alarm1" and "Alarm11" fail
    // both tests and end up silent.
    if (number.empty() || number == "10")
        return true;
    return number.size() == 1 && number[0] >= '2' && number[0] <= '9';
}

static SoundKind sound_kind(std::optional<std::string> const& sound)
{
    if (!sound)
        return SoundKind::Silent;
    if (*sound == "Default")
        return SoundKind::Default;
    if (*sound == "IM" || *sound == "Mail" || *sound == "Reminder" || *sound == "SMS")
        return SoundKind::Event;
    if (is_looping_name(*sound, "Alarm") || is_looping_name(*sound, "Call"))
        return SoundKind::Looping;
    return SoundKind::Silent;
}

// The freedesktop sound naming's names for the same events.
static std::string freedesktop_name(std::string const& sound)
{
    if (sound == "Default" || sound == "IM" || sound == "SMS")
        return "message-new-instant";
    if (sound == "Mail")
        return "message-new-email";
    if (sound == "Reminder")
        return "dialog-information";
    if (sound.starts_with("Alarm"))
        return "alarm-clock-elapsed";
    // Only a "Call" name is left here, as the caller has already turned silent names away; an
    // unknown name would get this sound too.
    return "phone-incoming-call";
}

FreedesktopSound freedesktop_sound(std::optional<std::string> const& sound)
{
    if (sound_kind(sound) == SoundKind::Silent)
        return { .sound_name = std::nullopt, .suppress_sound = true };
    // Dereferencing is valid because a missing sound counts as Silent and has returned above.
    return { .sound_name = freedesktop_name(*sound), .suppress_sound = false };
}

ToastAudio toast_audio(std::optional<std::string> const& sound)
{
    switch (sound_kind(sound)) {
    case SoundKind::Silent:
        return { .source = std::nullopt, .silent = true };
    case SoundKind::Default:
        // No source, yet not silent: this is what sets the default sound apart from silence.
        return { .source = std::nullopt, .silent = false };
    case SoundKind::Event:
        return { .source = "ms-winsoundevent:Notification." + *sound, .silent = false };
    case SoundKind::Looping:
        // "Call3" becomes "ms-winsoundevent:Notification.Looping.Call3".
        return { .source = "ms-winsoundevent:Notification.Looping." + *sound, .silent = false };
    }
    return { .source = std::nullopt, .silent = true };
}

}
