/*
 * Counts dropped page messages by reason and thins out the log lines as a count grows.
 */
#include "platform/core/dropped_messages.h"

#include <cstdio>

namespace velka::platform {

// Enough to see what happened to a page's first calls.
static constexpr std::uint64_t lines_before_counting = 3;

// Strips trailing zeros: 1000 ends at 1 and passes, 20 ends at 2 and fails.
static bool is_power_of_ten(std::uint64_t number)
{
    while (number >= 10 && number % 10 == 0)
        number /= 10;
    return number == 1;
}

void DroppedMessages::report(DropReason reason)
{
    std::uint64_t const count = ++m_counts[index(reason)];
    char const* what = reason == DropReason::WrongKey ? "a page call with a missing or wrong invocation key" : "a page message that is not a call";
    // Drops 1 to 3 are each written, then the 10th, 100th and so on.
    if (count <= lines_before_counting)
        std::fprintf(stderr, "VELKA: dropped %s\n", what);
    else if (is_power_of_ten(count))
        std::fprintf(stderr, "VELKA: dropped %s (%llu so far)\n", what, static_cast<unsigned long long>(count));
    else
        return;
    std::fflush(stderr);
}

}
