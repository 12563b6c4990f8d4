#include "tests/unit/window_state/echoing_window.h"
#include "window_state/window_state_keeper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velka;
using namespace velka::window_state;
using platform::Monitor;
using platform::PhysicalPosition;
using platform::PhysicalSize;
using platform::WindowCloseRequested;
using platform::WindowMoved;
using platform::WindowResized;
using ::testing::ElementsAre;
using velka::window_state::testing::EchoingWindow;

namespace {

// For example, a 1920x1080 monitor at 0,0 gets a work area that starts at y 40 and is 1040 high.
Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height)
{
    // The work area leaves out a panel: the restore must look at the whole area.
    return Monitor { .area = { { x, y }, { width, height } }, .work_area = { { x, y + 40 }, { width, height - 40 } } };
}

class WindowStateKeeperTest : public ::testing::Test {
protected:
    WindowStateKeeperTest()
        : window(platform::WindowAttributes { .label = "principal", .inner_size = { 800, 600 } })
    {
        window.inner.position = { 30, 50 };
        // Events go to the fixture's keeper even when a test hands the window to another one, so
        // such a keeper sees only the events passed to it by hand.
        window.on_event = [this](platform::Window& target, platform::WindowEvent const& event) { keeper.window_event(target, event); };
    }

    void load(WindowState state) { keeper.load({ { "principal", state } }); }
    // Throws when there is no record for the label, so a test that expects none has to look at
    // records() instead.
    WindowState record() { return keeper.records().at("principal"); }

    // Declared before the window, so it is destroyed after it and the callback cannot outlive the
    // keeper it uses.
    WindowStateKeeper keeper { WindowStateSettings {} };
    EchoingWindow window;
    std::vector<Monitor> monitors { monitor(0, 0, 1920, 1080), monitor(1920, 0, 1280, 1024) };
};

TEST_F(WindowStateKeeperTest, RestoresAWindowAndIgnoresTheEventsThatTheRestoreCauses)
{
    // The order is width, height, x, y, previous x, previous y, maximized, visible, decorated,
    // fullscreen. The place 2000,100 lies on the second monitor.
    WindowState const saved { 1000, 700, 2000, 100, 5, 6, false, true, true, false };
    load(saved);
    keeper.window_created(window, monitors);
    EXPECT_THAT(window.inner.log, ElementsAre("decorations:on", "position:2000,100", "size:1000x700", "fullscreen:off", "show", "focus"));
    // If the echoed move were tracked, the previous place would change from 5,6 to 2000,100.
    EXPECT_EQ(record(), saved);
}

TEST_F(WindowStateKeeperTest, PlacesAMaximizedWindowAtItsPlaceBeforeMaximizingThenMaximizes)
{
    // For a maximized record the previous place 200,150 is used and not 0,0, so that the window
    // has its normal place underneath once it is no longer maximized.
    load({ 1000, 700, 0, 0, 200, 150, true, true, false, false });
    keeper.window_created(window, monitors);
    EXPECT_THAT(window.inner.log, ElementsAre("decorations:off", "position:200,150", "size:1000x700", "maximize", "fullscreen:off", "show", "focus"));
}

TEST_F(WindowStateKeeperTest, HiddenFullscreenRecordIsNotShown)
{
    // A record with visible off gets neither show nor focus, while the other properties are still
    // applied.
    load({ 1000, 700, 10, 10, 0, 0, false, false, true, true });
    keeper.window_created(window, monitors);
    EXPECT_THAT(window.inner.log, ElementsAre("decorations:on", "position:10,10", "size:1000x700", "fullscreen:on"));
}

struct CornerCase {
    char const* name;
    std::int32_t x;
    std::int32_t y;
    bool placed;
};

class CornerTest : public WindowStateKeeperTest, public ::testing::WithParamInterface<CornerCase> { };

// The size is applied in every case; only the position request depends on the monitors.
TEST_P(CornerTest, PlacesTheWindowOnlyWhenACornerLiesOnAMonitor)
{
    auto const& c = GetParam();
    load({ 800, 600, c.x, c.y, 0, 0, false, false, true, false });
    // Restoring with just these two flags keeps decorations, fullscreen and showing out of the
    // log.
    ASSERT_TRUE(keeper.restore(window, StateFlags::Position | StateFlags::Size, monitors));
    std::vector<std::string> expected;
    if (c.placed)
        expected.push_back("position:" + std::to_string(c.x) + "," + std::to_string(c.y));
    expected.push_back("size:800x600");
    EXPECT_EQ(window.inner.log, expected);
}

// With a size of 800x600, a window at -799,-599 has its bottom right corner at 1,1 and is placed,
// while one at -801,-601 ends at -1,-1 and is not. At 100,-599 the lower corners lie at y 1,
// inside the panel, which still counts. In the last case 2147483000 plus 800 exceeds the signed
// 32-bit range, and the sum must not turn into a place on a monitor.
INSTANTIATE_TEST_SUITE_P(Cases, CornerTest,
    ::testing::Values(
        CornerCase { "Inside", 100, 100, true },
        CornerCase { "OnlyBottomRightCornerInside", -799, -599, true },
        CornerCase { "AllCornersJustOutside", -801, -601, false },
        CornerCase { "OnlyInThePanelOutsideTheWorkArea", 100, -599, true },
        CornerCase { "OnTheSecondMonitor", 3000, 900, true },
        CornerCase { "BelowTheSecondMonitor", 3000, 1030, false },
        CornerCase { "OnARemovedMonitor", 5000, 100, false },
        CornerCase { "CornersWrapAround", 2147483000, 2147483000, false }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(WindowStateKeeperTest, DefaultRecordCountsAsAbsentAndThePresentStateIsRecorded)
{
    // Both passes must behave alike: a loaded record equal to WindowState {} is treated as if none
    // had been loaded.
    for (bool with_default_record : { true, false }) {
        SCOPED_TRACE(with_default_record);
        WindowStateKeeper fresh { WindowStateSettings {} };
        if (with_default_record)
            fresh.load({ { "principal", WindowState {} } });
        window.inner.log.clear();
        // Set again in each pass because both share the window. The expected record has visible
        // off, the value set here, although a show is requested as well.
        window.inner.visible = false;
        fresh.window_created(window, monitors);
        EXPECT_THAT(window.inner.log, ElementsAre("show", "focus"));
        EXPECT_EQ(fresh.records().at("principal"), (WindowState { 800, 600, 30, 50, 0, 0, false, false, true, false }));
    }
}

TEST_F(WindowStateKeeperTest, FailedQueryRecordsNothingAndWindowCreationStillInsertsTheDefault)
{
    // With failing queries there is no present state to record, so the default is stored and the
    // window is not even shown.
    window.inner.queries_fail = true;
    keeper.window_created(window, monitors);
    EXPECT_TRUE(window.inner.log.empty());
    EXPECT_EQ(record(), WindowState {});
}

TEST_F(WindowStateKeeperTest, ListedLabelsAreNotRestoredOrNotTracked)
{
    load({ 1000, 700, 10, 10, 0, 0, false, true, true, false });
    // A label listed here is not restored, but its record stays and later events still update it.
    WindowStateKeeper skipping { WindowStateSettings { .skip_initial_state = { "principal" } } };
    skipping.load(keeper.records());
    skipping.window_created(window, monitors);
    EXPECT_TRUE(window.inner.log.empty());
    skipping.window_event(window, WindowMoved { { 7, 8 } });
    EXPECT_EQ(skipping.records().at("principal").x, 7);

    // A denied label is not tracked at all: neither its creation nor an event leaves a record.
    WindowStateKeeper denying { WindowStateSettings { .denylist = { "principal" } } };
    denying.window_created(window, monitors);
    denying.window_event(window, WindowMoved { { 7, 8 } });
    EXPECT_TRUE(denying.records().empty());
}

TEST_F(WindowStateKeeperTest, TracksMovesAndResizesOfANormalWindowOnly)
{
    load({ 800, 600, 30, 50, 0, 0, false, true, true, false });
    // A move keeps the old place as the previous one: 30,50 goes there as 40,60 comes in. A resize
    // replaces the size without keeping the old one.
    keeper.window_event(window, WindowMoved { { 40, 60 } });
    keeper.window_event(window, WindowResized { { 900, 650 } });
    EXPECT_EQ(record(), (WindowState { 900, 650, 40, 60, 30, 50, false, true, true, false }));

    // The size of a maximized or minimized window must not replace the normal one, or the next
    // restore would use it as the normal size.
    window.inner.maximized = true;
    keeper.window_event(window, WindowResized { { 1920, 1080 } });
    window.inner.maximized = false;
    window.inner.minimized = true;
    keeper.window_event(window, WindowResized { { 160, 30 } });
    // Windows parks minimized windows at this place, which lies on no usual monitor; recording it
    // would lose the real one.
    keeper.window_event(window, WindowMoved { { -32000, -32000 } });
    EXPECT_EQ(record(), (WindowState { 900, 650, 40, 60, 30, 50, false, true, true, false }));

    // A window whose state cannot be asked counts as neither minimized nor maximized.
    window.inner.queries_fail = true;
    // The move is tracked as usual, so 40,60 becomes the previous place and 3x4 the size.
    keeper.window_event(window, WindowMoved { { 1, 2 } });
    keeper.window_event(window, WindowResized { { 3, 4 } });
    EXPECT_EQ(record(), (WindowState { 3, 4, 1, 2, 40, 60, false, true, true, false }));
}

TEST_F(WindowStateKeeperTest, EventsOfAWindowWithoutRecordChangeNothing)
{
    // Events only update records that exist; creating one is left to load and window_created.
    keeper.window_event(window, WindowMoved { { 40, 60 } });
    keeper.window_event(window, WindowCloseRequested {});
    EXPECT_TRUE(keeper.records().empty());
}

TEST_F(WindowStateKeeperTest, MovedThenMaximizedThenClosedIsRestoredAtThePlaceBeforeMaximizing)
{
    // There is no record yet, so the present 800x600 at 30,50 is stored as the starting point.
    keeper.window_created(window, monitors);
    keeper.window_event(window, WindowMoved { { 300, 200 } });
    keeper.window_event(window, WindowResized { { 1000, 700 } });
    window.inner.maximized = true;
    // Unlike the resize, the move of a maximized window is recorded: 0,0 comes in and 300,200
    // becomes the previous place, while the size stays 1000x700.
    keeper.window_event(window, WindowMoved { { 0, 0 } });
    keeper.window_event(window, WindowResized { { 1920, 1040 } });
    window.inner.size = { 1920, 1040 };
    window.inner.position = { 0, 0 };
    keeper.window_event(window, WindowCloseRequested {});
    WindowState const saved { 1000, 700, 0, 0, 300, 200, true, true, true, false };
    EXPECT_EQ(record(), saved);

    WindowStateKeeper next_run { WindowStateSettings {} };
    next_run.load(keeper.records());
    // This window has no event callback, so the log shows the restore alone.
    EchoingWindow next_window(platform::WindowAttributes { .label = "principal" });
    next_run.window_created(next_window, monitors);
    EXPECT_THAT(next_window.inner.log, ElementsAre("decorations:on", "position:300,200", "size:1000x700", "maximize", "fullscreen:off", "show", "focus"));
}

TEST_F(WindowStateKeeperTest, CloseRequestTakesTheNormalPlaceAndSizeButNoZeroSize)
{
    load({ 800, 600, 30, 50, 1, 2, false, true, true, false });
    window.inner.position = { 70, 80 };
    // One side of zero is enough to reject the size, so 800x600 stays.
    window.inner.size = { 0, 500 };
    window.inner.visible = false;
    window.inner.decorated = false;
    window.inner.fullscreen = true;
    keeper.window_event(window, WindowCloseRequested {});
    // The place is read from the window without moving the old one to the previous fields, so 1,2
    // stays; visible, decorated and fullscreen all take the window's values.
    EXPECT_EQ(record(), (WindowState { 800, 600, 70, 80, 1, 2, false, false, false, true }));

    // A close request with failing queries leaves the record as it was, since the event has no
    // result through which to report an error.
    window.inner.queries_fail = true;
    keeper.window_event(window, WindowCloseRequested {});
    EXPECT_EQ(record(), (WindowState { 800, 600, 70, 80, 1, 2, false, false, false, true }));
}

TEST_F(WindowStateKeeperTest, CollectUpdatesLiveWindowsKeepsClosedOnesAndFailsOnAFailedQuery)
{
    keeper.load({ { "principal", { 800, 600, 30, 50, 0, 0, false, true, true, false } }, { "closed", { 1, 1, 1, 1, 1, 1, false, true, true, false } } });
    window.inner.size = { 1024, 768 };
    // A null result stands for a window that no longer exists; its record is then passed on
    // unchanged, so closing a window does not lose its state.
    auto lookup = [this](std::string_view label) -> platform::Window* { return label == "principal" ? &window : nullptr; };

    auto collected = keeper.collect(lookup, StateFlags::Size);
    ASSERT_TRUE(collected);
    EXPECT_EQ(collected->at("principal"), (WindowState { 1024, 768, 30, 50, 0, 0, false, true, true, false }));
    EXPECT_EQ(collected->at("closed"), (WindowState { 1, 1, 1, 1, 1, 1, false, true, true, false }));

    window.inner.queries_fail = true;
    // Unlike the event handler, collect reports a failed query, so its caller gets an error and no
    // partly updated map.
    EXPECT_FALSE(keeper.collect(lookup, StateFlags::All));
}

}

namespace {

struct OversizeCase {
    char const* name;
    PhysicalSize saved;
    std::vector<Monitor> monitors;
    PhysicalSize applied;
};

class OversizeTest : public WindowStateKeeperTest, public ::testing::WithParamInterface<OversizeCase> { };

}

// A size larger than the screen is cut to the largest monitor's work area; the record keeps the
// size as saved until the user resizes the window.
TEST_P(OversizeTest, ASizeBeyondTheScreenIsCutToTheLargestWorkAreaAndKeptAsSavedUntilTheUserResizes)
{
    auto const& c = GetParam();
    WindowState const saved { c.saved.width, c.saved.height, 10, 60, 0, 0, false, true, true, false };
    load(saved);
    keeper.window_created(window, c.monitors);
    EXPECT_THAT(window.inner.log, ::testing::Contains("size:" + std::to_string(c.applied.width) + "x" + std::to_string(c.applied.height)));
    auto lookup = [this](std::string_view) -> platform::Window* { return &window; };
    window.inner.position = { 10, 60 };
    EXPECT_EQ(keeper.collect(lookup, StateFlags::All)->at("principal"), saved);

    keeper.window_event(window, WindowResized { { 900, 650 } });
    window.inner.size = { 900, 650 };
    EXPECT_EQ(keeper.collect(lookup, StateFlags::All)->at("principal"), (WindowState { 900, 650, 10, 60, 0, 0, false, true, true, false }));
}

INSTANTIATE_TEST_SUITE_P(Cases, OversizeTest,
    ::testing::Values(
        // The fixture's monitors: 1920 x 1040 and 1280 x 984 of work area.
        OversizeCase { "BothSides", { 100000, 100000 }, { monitor(0, 0, 1920, 1080), monitor(1920, 0, 1280, 1024) }, { 1920, 1040 } },
        OversizeCase { "HeightOnly", { 1000, 5000 }, { monitor(0, 0, 1920, 1080), monitor(1920, 0, 1280, 1024) }, { 1000, 1040 } },
        // The largest monitor is the one with the largest work area, wherever it lies.
        OversizeCase { "LargestIsSecond", { 100000, 100000 }, { monitor(0, 0, 1280, 1024), monitor(1280, 0, 2560, 1440) }, { 2560, 1400 } },
        OversizeCase { "LargestSideAllowed", { 2147483647, 2147483647 }, { monitor(0, 0, 1920, 1080) }, { 1920, 1040 } }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(WindowStateKeeperTest, ASizeThatFitsIsStoredFromTheWindowAtTheEndAsBefore)
{
    load({ 1000, 700, 10, 60, 0, 0, false, true, true, false });
    keeper.window_created(window, monitors);
    window.inner.size = { 1010, 690 };
    auto collected = keeper.collect([this](std::string_view) -> platform::Window* { return &window; }, StateFlags::Size);
    EXPECT_EQ(collected->at("principal").width, 1010u);
}

// A Wayland compositor places the window itself and tells nobody where: the saved place is
// neither applied nor replaced by what the window reports.
TEST_F(WindowStateKeeperTest, AWindowThatCannotBePlacedKeepsTheSavedPlaceAndRestoresTheRest)
{
    window.inner.placeable = false;
    window.inner.position = { 26, 23 };
    load({ 1000, 700, 2000, 100, 5, 6, true, true, true, false });
    keeper.window_created(window, monitors);
    EXPECT_THAT(window.inner.log, ElementsAre("decorations:on", "size:1000x700", "maximize", "fullscreen:off", "show", "focus"));

    keeper.window_event(window, WindowMoved { { 26, 23 } });
    window.inner.maximized = false;
    keeper.window_event(window, WindowCloseRequested {});
    EXPECT_EQ(record(), (WindowState { 1000, 700, 2000, 100, 5, 6, false, true, true, false }));

    WindowStateKeeper first_run { WindowStateSettings {} };
    first_run.window_created(window, monitors);
    EXPECT_EQ(first_run.records().at("principal"), (WindowState { 1000, 700, 0, 0, 0, 0, false, true, true, false }));
}
