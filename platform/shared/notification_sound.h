#pragma once

#include <optional>
#include <string>

namespace velka::platform {

// A notification's sound in each desktop's own terms, from the page's own sound name (the
// notification record's "sound"). The name is compared exactly with the table's: "Default";
// "IM", "Mail", "Reminder", "SMS"; the looping "Alarm", "Alarm2" to "Alarm10", "Call", "Call2"
// to "Call10". No name, or any other text, is silence.

// The hints of org.freedesktop.Notifications: a sound-theme name ("sound-name"), or
// "suppress-sound" for silence.
struct FreedesktopSound {
    std::optional<std::string> sound_name;
    bool suppress_sound { false };

    bool operator==(FreedesktopSound const&) const = default;
};

FreedesktopSound freedesktop_sound(std::optional<std::string> const& sound);

// The toast's audio element: silent, or a sound source; neither is the system's default
// notification sound, which a toast plays when it names no source.
struct ToastAudio {
    std::optional<std::string> source;
    bool silent { false };

    bool operator==(ToastAudio const&) const = default;
};

ToastAudio toast_audio(std::optional<std::string> const& sound);

}
