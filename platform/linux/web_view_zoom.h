#pragma once

#include <webkit2/webkit2.h>

namespace velka::platform::linux_backend {

enum class ZoomDirection {
    In,
    Out,
};

// Moves the page zoom to the next browser-like step; the level is kept for the run only.
void step_zoom(WebKitWebView*, ZoomDirection);
void reset_zoom(WebKitWebView*);

}
