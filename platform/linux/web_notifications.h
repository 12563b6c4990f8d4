#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace velka::platform::linux_backend {

class LinuxBackend;

// Grants the engine's notification permission to these origins, at the start of every web
// process, and to no other. Pages of other origins that ask are refused (PermissionPrompts).
void allow_notifications_from(WebKitWebContext*, std::vector<std::string> origins);

// Offers the notifications that the engine shows by itself (a service worker's
// registration.showNotification()) to the program, so that they reach the desktop the way the
// page's own do; a click on one goes back to the engine (the worker's notificationclick).
void route_web_notifications(WebKitWebView*, LinuxBackend&);

}
