/*
 * Judges windows that follow each other without a gap, starting each one's byte count at zero and
 * stopping at the first that falls short.
 */
#include "platform/shared/transfer_stall.h"

#include <algorithm>

namespace velka::platform {

// The window is raised to at least 1 ms, because stalled() moves forward by it and would never
// pass `now` with zero.
TransferStall::TransferStall(StallRule rule, Clock::time_point start)
    : m_rule { std::max(rule.window, std::chrono::milliseconds(1)), rule.minimum_bytes }
    , m_window_end(start + m_rule.window)
{
}

bool TransferStall::stalled(Clock::time_point now)
{
    while (!m_stalled && now >= m_window_end) {
        m_stalled = m_in_window < m_rule.minimum_bytes;
        m_in_window = 0;
        m_window_end += m_rule.window;
    }
    return m_stalled;
}

}
