#include "platform/linux/web_view_zoom.h"

#include <array>

namespace velka::platform::linux_backend {

static constexpr std::array zoom_levels { 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0 };

// A level set from elsewhere may lie between two steps; it counts as on a step when it is
// this close to it.
static constexpr double step_tolerance = 0.001;

static double next_level(double current, ZoomDirection direction)
{
    if (direction == ZoomDirection::In) {
        for (double level : zoom_levels) {
            if (level > current + step_tolerance)
                return level;
        }
        return zoom_levels.back();
    }
    for (auto level = zoom_levels.rbegin(); level != zoom_levels.rend(); ++level) {
        if (*level < current - step_tolerance)
            return *level;
    }
    return zoom_levels.front();
}

void step_zoom(WebKitWebView* web_view, ZoomDirection direction)
{
    webkit_web_view_set_zoom_level(web_view, next_level(webkit_web_view_get_zoom_level(web_view), direction));
}

void reset_zoom(WebKitWebView* web_view)
{
    webkit_web_view_set_zoom_level(web_view, 1.0);
}

}
