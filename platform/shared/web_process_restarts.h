#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace velka::platform {

// A web view whose content process keeps dying (a page that crashes the engine at once, memory
// that runs out at every load) would be reloaded for ever. After this many abnormal ends within
// the period below, the web view stops reloading and shows the stopped page instead. Three in a
// minute is far above what an occasional crash or an out-of-memory kill gives.
inline constexpr std::size_t web_process_ends_before_stopping = 3;
inline constexpr std::chrono::seconds web_process_ends_period { 60 };

// What a web view shows after its content process ended abnormally.
enum class AfterWebProcessEnd {
    // The start address again, as at start.
    StartPage,
    // The page that says the content stopped, until the user asks to try again.
    StoppedPage,
};

// Counts a web view's abnormal process ends over a sliding period. Shared by the backends: the
// engines report the end differently, but the decision is the same.
class WebProcessRestarts {
public:
    using Clock = std::chrono::steady_clock;

    AfterWebProcessEnd on_process_ended(Clock::time_point now);

private:
    std::deque<Clock::time_point> m_recent_ends;
};

}
