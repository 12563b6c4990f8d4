/*
 * Runs a whole application through Builder on the Windows backend to check when a saved window
 * record takes effect. The facility's creation hook hands the new window to the keeper while it is
 * still hidden, and the set-up step looks at the result once create_window has returned. What the
 * hook saw reaches the set-up step through one captured flag, and app.exit(0) in that step ends
 * the run.
 */
#include "backend_fixture.h"
#include "platform/builder.h"
#include "window_state/window_state_keeper.h"

#include <memory>

namespace velka::platform::windows_backend {
namespace {

// A window saved maximized is placed and sized while still hidden, then shown maximized: its
// normal place and size are the saved ones, which un-maximizing gives back.
TEST(WindowRestore, AMaximizedRecordIsAppliedHiddenAndShowsMaximizedOverTheSavedNormalPlaceAndSize)
{
    auto keeper = std::make_shared<window_state::WindowStateKeeper>(window_state::WindowStateSettings {});
    keeper->load({ { "principal", { 900, 650, 0, 0, 200, 150, true, true, true, false } } });
    // Starts as true, so the check in the set-up step also fails when the creation hook has never
    // run.
    bool shown_before_restore = true;
    Builder builder("key");
    builder.add_facility(Facility { .name = "window-state", .on_window_created = [&, keeper](App& app, Window& window) {
        shown_before_restore = IsWindowVisible(static_cast<WindowsWindow&>(window).handle()) != 0;
        keeper->window_created(window, app.monitors());
    } });
    builder.set_setup([&](App& app) -> Result<> {
        auto* window = TRY(app.create_window(main_window_attributes()));
        HWND const handle = static_cast<WindowsWindow&>(*window).handle();
        EXPECT_FALSE(shown_before_restore);
        EXPECT_TRUE(IsWindowVisible(handle));
        EXPECT_TRUE(IsZoomed(handle));
        // SW_RESTORE leaves the maximized state, so the two readings after it give the normal
        // place and size.
        ShowWindow(handle, SW_RESTORE);
        EXPECT_EQ(window->outer_position().value(), (PhysicalPosition { 200, 150 }));
        EXPECT_EQ(window->inner_size().value(), (PhysicalSize { 900, 650 }));
        app.exit(0);
        return {};
    });
    auto app = std::move(builder).build(app_context(), WindowsBackend::create("velka-test", fake_web_view()).value());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->run({}), 0);
}

}
}
