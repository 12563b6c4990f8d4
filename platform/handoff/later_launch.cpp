/*
 * Carries out a later launch's side of the hand-off: polls the channel for the first instance,
 * then encodes this launch's directory and arguments and sends them once. The caller supplies the
 * sleep, so the polling itself touches no clock.
 */
#include "platform/later_launch.h"
#include "platform/handoff_payload.h"

#include "lib/utf8/utf8.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>

namespace velka::platform {

// Windows keeps names as UTF-16 that need not be valid, which path::string() refuses with an
// exception: a code unit that pairs with nothing becomes U+FFFD instead.
template<typename NativeName>
static std::string utf8_name(NativeName const& name)
{
    // Narrow names pass through unchanged here; encode_handoff replaces their invalid bytes later.
    if constexpr (std::is_same_v<typename NativeName::value_type, char>)
        return name;
    else
        return utf8::from_utf16_lossy(std::basic_string_view<typename NativeName::value_type>(name));
}

static std::string working_directory()
{
    std::error_code error;
    auto const directory = std::filesystem::current_path(error);
    // An unreadable directory becomes an empty string, so the arguments are still sent.
    return error ? std::string() : utf8_name(directory.native());
}

static bool find_first_instance(InstanceChannel& channel, Sleep const& sleep)
{
    for (int attempt = 1; attempt <= find_attempts; ++attempt) {
        if (channel.find_first_instance())
            return true;
        // No sleep follows the last look: 40 looks make 39 pauses of 25 ms, at most 975 ms asleep.
        if (attempt < find_attempts)
            sleep(find_interval);
    }
    return false;
}

void hand_over_launch(InstanceChannel& channel, Sleep const& sleep)
{
    if (!find_first_instance(channel, sleep))
        return;
    auto payload = encode_handoff(working_directory(), channel.launch_arguments());
    (void)channel.send(static_cast<std::uint32_t>(HandoffKind::NulSeparated), payload, handoff_timeout);
}

void sleep_for(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

}
