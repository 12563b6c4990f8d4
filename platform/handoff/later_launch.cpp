/*
 * Lets a later launch pass its working directory and arguments to the first instance, then return.
 * It looks for that instance several times with pauses between, and gives up silently if none
 * appears; the channel's claim must come first.
 */
#include "platform/later_launch.h"
#include "platform/handoff_payload.h"

#include <filesystem>
#include <system_error>
#include <thread>

namespace velka::platform {

static std::string working_directory()
{
    std::error_code error;
    auto directory = std::filesystem::current_path(error);
    // A directory that cannot be read is sent as an empty text.
    return error ? std::string() : directory.string();
}

static bool find_first_instance(InstanceChannel& channel, Sleep const& sleep)
{
    for (int attempt = 1; attempt <= find_attempts; ++attempt) {
        if (channel.find_first_instance())
            return true;
        // No pause follows the last attempt, as nothing would be tried after it.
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
