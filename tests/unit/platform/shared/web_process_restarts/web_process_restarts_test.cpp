/*
 * Feeds WebProcessRestarts a series of end times and checks each decision, start page or stopped
 * page. The times are passed in rather than read from the clock, so minutes of history run without
 * waiting.
 */
#include "platform/shared/web_process_restarts.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velka::platform;
using namespace std::chrono_literals;

namespace {

struct Case {
    char const* what;
    // Seconds after the first end at which the process ends.
    std::vector<int> ends_at;
    std::vector<AfterWebProcessEnd> expected;
};

constexpr auto start = AfterWebProcessEnd::StartPage;
constexpr auto stop = AfterWebProcessEnd::StoppedPage;

}

TEST(WebProcessRestarts, StopsAtTheThirdEndWithinAMinute)
{
    // The first end still counts 59 seconds later but no longer at 60. In the last row the ends at
    // 0, 1 and 2 are over a minute old by 70, so 70 counts as one and 71 as two.
    Case const cases[] = {
        { "one end", { 0 }, { start } },
        { "three ends at once", { 0, 0, 0 }, { start, start, stop } },
        { "three ends just inside the minute", { 0, 30, 59 }, { start, start, stop } },
        { "the first end leaves the minute as the third comes", { 0, 30, 60 }, { start, start, start } },
        { "ends a minute apart never stop", { 0, 60, 120, 180 }, { start, start, start, start } },
        { "further ends keep it stopped", { 0, 1, 2, 3 }, { start, start, stop, stop } },
        { "the period slides: ends at 30 and 59 count with the one at 61", { 0, 30, 59, 61 }, { start, start, stop, stop } },
        { "a quiet minute starts afresh", { 0, 1, 2, 70, 71 }, { start, start, stop, start, start } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each row, because it remembers earlier ends.
        WebProcessRestarts restarts;
        auto const first = WebProcessRestarts::Clock::time_point {} + 1000s;
        std::vector<AfterWebProcessEnd> decisions;
        for (int at : c.ends_at)
            decisions.push_back(restarts.on_process_ended(first + std::chrono::seconds(at)));
        EXPECT_EQ(decisions, c.expected);
    }
}
