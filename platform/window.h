#pragma once

#include "lib/result/result.h"
#include "platform/geometry.h"

#include <string>

namespace velka::platform {

// A native window with its web view. Lives on the main thread; the shell owns it and hands out
// plain pointers that are valid until the window is destroyed. Operations are requests: a
// failing one returns an error and changes nothing else.
class Window {
public:
    virtual ~Window() = default;

    virtual std::string const& label() const = 0;

    // Queues a script for the page shown now, in its top frame; the result is not awaited.
    virtual void evaluate_script(std::string const& script) = 0;

    virtual Result<> unminimize() = 0;
    virtual Result<> show() = 0;
    virtual Result<> hide() = 0;
    virtual Result<> set_focus() = 0;
    virtual Result<> minimize() = 0;
    virtual Result<> maximize() = 0;
    // The same request as the close button of the title bar.
    virtual Result<> request_close() = 0;
    virtual Result<> set_decorations(bool decorated) = 0;
    virtual Result<> set_fullscreen(bool fullscreen) = 0;
    virtual Result<> set_outer_position(PhysicalPosition) = 0;
    virtual Result<> set_inner_size(PhysicalSize) = 0;
    // Asks the desktop to draw the user's eye to a window that is not the active one (an
    // urgency hint, a flashing taskbar button) until the user activates it; an active window is
    // left as it is. Nothing where the system has no such sign.
    virtual void request_attention() {}

    virtual Result<bool> is_maximized() const = 0;
    virtual Result<bool> is_minimized() const = 0;
    virtual Result<bool> is_visible() const = 0;
    virtual Result<bool> is_decorated() const = 0;
    virtual Result<bool> is_fullscreen() const = 0;
    virtual Result<PhysicalSize> inner_size() const = 0;
    virtual Result<PhysicalPosition> outer_position() const = 0;
    virtual Result<double> scale_factor() const = 0;
    // Whether the program can place the window and read back its place. A Wayland compositor
    // keeps both to itself: set_outer_position() then does nothing and outer_position() means
    // nothing.
    virtual bool can_be_placed() const { return true; }

    // The address of the page the web view shows now (the top-level document).
    virtual std::string current_url() const = 0;
};

}
