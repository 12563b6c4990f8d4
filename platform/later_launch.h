#pragma once

#include "platform/instance_channel.h"

#include <chrono>
#include <functional>

namespace velka::platform {

// How a later launch waits for a first instance that holds the instance lock but is still making
// its receiver, and how long it waits for the answer. Part of the contract between instances.
inline constexpr int find_attempts = 40;
inline constexpr std::chrono::milliseconds find_interval { 25 };
inline constexpr std::chrono::milliseconds handoff_timeout { 10'000 };

using Sleep = std::function<void(std::chrono::milliseconds)>;

// A later launch: looks for the first instance's receiver, at most find_attempts times with a
// sleep between the looks, and once found sends it this launch's working directory and command
// line in the NUL-separated form. Whether it arrived, and what was answered, changes nothing for
// the launch, which ends with status 0 either way.
void hand_over_launch(InstanceChannel&, Sleep const&);

// Sleeps the calling thread.
void sleep_for(std::chrono::milliseconds);

}
