/*
 * Builds an application for the shell tests on a recording backend in place of a real one. The
 * constructor passes the context, the set-up step and the backend through Builder, and keeps a
 * plain pointer to the backend for the tests to read. The main window is created on request and
 * found again by its label.
 */
#include "tests/unit/shell/shell_fixture.h"

#include <gtest/gtest.h>

namespace velka::shell::testing {

config::Configuration test_configuration()
{
    config::Configuration configuration;
    configuration.product_name = "VELKA";
    configuration.app_id = "chat.velka.escritorio";
    configuration.app_scheme = "velka";
    configuration.service = { .origin = "https://chat.velka.test", .host = "chat.velka.test", .support_email = "soporte@velka.test" };
    return configuration;
}

// Two pixels by one at four bytes each make the eight bytes.
platform::Image test_icon() { return platform::Image { 2, 1, { 1, 2, 3, 4, 5, 6, 7, 8 } }; }

TestApp::TestApp(platform::SetupStep setup, std::optional<platform::Image> icon)
{
    auto recording = std::make_unique<platform::testing::RecordingBackend>();
    // Taken before the ownership moves into build; the pointer does not own the backend and must
    // not be used once the application is gone.
    backend = recording.get();
    platform::Context context;
    context.product_name = "VELKA";
    context.app_id = "chat.velka.escritorio";
    context.app_scheme = "velka";
    context.default_icon = std::move(icon);
    auto configuration = test_configuration();
    context.program = config::AppContext { std::move(configuration) };
    platform::Builder builder("0123456789abcdefghij");
    builder.set_setup(std::move(setup));
    auto built = std::move(builder).build(std::move(context), std::move(recording));
    // A constructor cannot return the error, so it is recorded as a test failure and app stays
    // empty.
    if (!built)
        ADD_FAILURE() << built.error().message;
    else
        app.emplace(std::move(built).value());
}

platform::testing::RecordingWindow* TestApp::main_window() const
{
    // The cast relies on this backend creating only recording windows; a null result stays null.
    return static_cast<platform::testing::RecordingWindow*>(app->get_window(config::main_window_label));
}

platform::testing::RecordingWindow* TestApp::create_main_window()
{
    auto window = app->create_window(config::main_window_attributes(test_configuration(), {}));
    EXPECT_TRUE(window);
    // The tests look at what happens to the window after it is there, not at its showing.
    main_window()->log.clear();
    return main_window();
}

}
