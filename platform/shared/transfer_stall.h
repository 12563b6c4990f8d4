#pragma once

#include "platform/http_client.h"

#include <chrono>
#include <cstdint>

namespace velka::platform {

// Follows one request's progress through the windows of its stall rule: each window must bring
// the rule's minimum of bytes, or a response's head, or the transfer is stalled. A window's bytes
// count towards it when they are noted before it is judged.
class TransferStall {
public:
    using Clock = std::chrono::steady_clock;

    TransferStall(StallRule, Clock::time_point start);

    void note_bytes(std::uint64_t count) { m_in_window += count; }
    void note_head() { m_in_window = m_rule.minimum_bytes; }

    // Judges every window that has ended by `now`; once stalled, stays so.
    bool stalled(Clock::time_point now);
    // Where the window that is running now ends: the longest that a read may wait.
    Clock::time_point window_end() const { return m_window_end; }

private:
    StallRule m_rule;
    Clock::time_point m_window_end;
    std::uint64_t m_in_window { 0 };
    bool m_stalled { false };
};

inline constexpr char const transfer_stalled_message[] = "the transfer stalled";

}
