#pragma once

#include "platform/testing/recording_backend.h"
#include "platform/window_event.h"

#include <functional>

namespace velka::window_state::testing {

// A recording window that reports its own moves and resizes at once, from inside the request,
// as a native window may do while its state is being restored.
class EchoingWindow final : public platform::Window {
public:
    explicit EchoingWindow(platform::WindowAttributes attributes)
        : inner(std::move(attributes))
    {
    }

    std::string const& label() const override { return inner.label(); }
    void evaluate_script(std::string const& script) override { inner.evaluate_script(script); }
    Result<> unminimize() override { return inner.unminimize(); }
    Result<> show() override { return inner.show(); }
    Result<> hide() override { return inner.hide(); }
    Result<> set_focus() override { return inner.set_focus(); }
    Result<> minimize() override { return inner.minimize(); }
    Result<> maximize() override { return inner.maximize(); }
    Result<> request_close() override { return inner.request_close(); }
    Result<> set_decorations(bool value) override { return inner.set_decorations(value); }
    Result<> set_fullscreen(bool value) override { return inner.set_fullscreen(value); }
    Result<> set_outer_position(platform::PhysicalPosition position) override
    {
        TRY(inner.set_outer_position(position));
        echo(platform::WindowMoved { position });
        return {};
    }
    Result<> set_inner_size(platform::PhysicalSize size) override
    {
        TRY(inner.set_inner_size(size));
        echo(platform::WindowResized { size });
        return {};
    }
    Result<bool> is_maximized() const override { return inner.is_maximized(); }
    Result<bool> is_minimized() const override { return inner.is_minimized(); }
    Result<bool> is_visible() const override { return inner.is_visible(); }
    Result<bool> is_decorated() const override { return inner.is_decorated(); }
    Result<bool> is_fullscreen() const override { return inner.is_fullscreen(); }
    Result<platform::PhysicalSize> inner_size() const override { return inner.inner_size(); }
    Result<platform::PhysicalPosition> outer_position() const override { return inner.outer_position(); }
    Result<double> scale_factor() const override { return inner.scale_factor(); }
    bool can_be_placed() const override { return inner.can_be_placed(); }
    std::string current_url() const override { return inner.current_url(); }

    // Public so that tests can set its state and read its log directly, without causing an event.
    platform::testing::RecordingWindow inner;
    // May stay empty, in which case the window is silent.
    std::function<void(platform::Window&, platform::WindowEvent const&)> on_event;

private:
    // Passes this wrapper and not the inner window, so a handler that moves it again causes
    // another echo.
    void echo(platform::WindowEvent const& event)
    {
        if (on_event)
            on_event(*this, event);
    }
};

}
