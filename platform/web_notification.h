#pragma once

#include <functional>
#include <string>

namespace velka::platform {

// A notification that the web engine itself shows for a page, such as one that a service worker
// shows with registration.showNotification(), which no page script sees.
struct WebNotification {
    std::string title;
    std::string body;
    // Tells the engine that the user clicked it (the worker's notificationclick); main thread.
    std::function<void()> click;
};

}
