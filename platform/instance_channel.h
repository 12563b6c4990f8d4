#pragma once

#include "lib/result/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace velka::platform {

enum class InstanceRole {
    // This launch holds the session's instance lock.
    First,
    // Another process of the session holds it.
    Later,
};

// Handles one hand-off in the first instance, on the main thread, and gives the answer for the
// sender. It must not block.
using HandoffReceiver = std::function<std::uint32_t(std::uint32_t kind, std::span<std::uint8_t const> payload)>;

// The session-wide channel between a first instance and later launches of the program: an
// instance lock that one process of the user's session wins atomically, a receiver that the
// winner exports, and a hand-off message (a kind number and payload bytes) that a later launch
// sends to it. The names derive from the application identifier alone.
class InstanceChannel {
public:
    virtual ~InstanceChannel() = default;

    // Tries once to take the instance lock; comes before every other operation. An error means
    // that the lock cannot be had at all; the launch then runs without a guard.
    virtual Result<InstanceRole> claim(std::string const& app_id) = 0;

    // First instance: exports the receiver until release(). The receiver runs on the main thread
    // once the event loop runs.
    virtual Result<> listen(HandoffReceiver) = 0;
    // First instance: gives the lock up, then stops receiving and drops the receiver. Safe to
    // call more than once.
    virtual void release() = 0;

    // Later instance: one look for the first instance's receiver; true when it can be sent to.
    virtual bool find_first_instance() = 0;
    // Later instance, after a successful find: sends one hand-off and waits for the answer at
    // most the time-out. Where the system lets only the foreground process hand the foreground
    // on, the channel first allows the found instance to take it.
    virtual Result<std::uint32_t> send(std::uint32_t kind, std::span<std::uint8_t const> payload,
        std::chrono::milliseconds timeout) = 0;

    // The command line of this launch as the system holds it, the program's path first.
    virtual std::vector<std::string> launch_arguments() const = 0;
};

}
