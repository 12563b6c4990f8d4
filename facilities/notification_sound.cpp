/*
 * Translates sound names into sound-theme names, trying the fixed names first and then the two
 * numbered families.
 */
#include "facilities/notification_sound.h"

#include <string_view>

namespace velka::facilities {

// "Alarm", "Alarm2" to "Alarm10" and the same for "Call": the looping sounds.
static bool is_looping_name(std::string_view sound, std::string_view stem)
{
    if (!sound.starts_with(stem))
        return false;
    auto number = sound.substr(stem.size());
    if (number.empty())
        return true;
    // The only accepted number of two digits, so it is compared whole.
    if (number == "10")
        return true;
    // One digit from 2 to 9: "Alarm7" loops, while "Alarm1", "Alarm02" and "Alarm11" match nothing
    // and stay silent.
    return number.size() == 1 && number[0] >= '2' && number[0] <= '9';
}

std::optional<std::string> sound_theme_name(std::optional<std::string> const& sound)
{
    if (!sound)
        return {};
    if (*sound == "Default" || *sound == "IM" || *sound == "SMS")
        return "message-new-instant";
    if (*sound == "Mail")
        return "message-new-email";
    if (*sound == "Reminder")
        return "dialog-information";
    if (is_looping_name(*sound, "Alarm"))
        return "alarm-clock-elapsed";
    if (is_looping_name(*sound, "Call"))
        return "phone-incoming-call";
    return {};
}

}
