#pragma once

#include "config/app_context.h"
#include "platform/app.h"
#include "platform/builder.h"
#include "platform/testing/recording_backend.h"

#include <optional>

namespace velka::shell::testing {

config::Configuration test_configuration();
platform::Image test_icon();

// An application on the recording backend, with the program's context, before its set-up step.
struct TestApp {
    TestApp(platform::SetupStep setup = {}, std::optional<platform::Image> icon = test_icon());

    platform::testing::RecordingWindow* main_window() const;
    platform::testing::RecordingWindow* create_main_window();

    platform::testing::RecordingBackend* backend { nullptr };
    std::optional<platform::App> app;
};

}
