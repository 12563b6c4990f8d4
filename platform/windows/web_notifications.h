#pragma once

#include <windows.h>
#include <WebView2.h>

#include <string>
#include <vector>

namespace velka::platform::windows_backend {

class WindowsBackend;

// Offers a notification that the engine would show by itself (NotificationReceived) to the
// program, so that it reaches the desktop the way the page's own do, when its origin is one of
// those allowed to notify; a click on it goes back to the engine, which tells the document that
// made it. One of any other origin is dropped, as the engine's permission would have refused it.
// The runtime raises the event for non-persistent notifications only (a document's
// new Notification()): a service worker's registration.showNotification() never comes here, and
// the engine shows it, or not, by itself. Main thread.
void offer_web_notification(WindowsBackend&, std::vector<std::string> const& allowed_origins,
    ICoreWebView2NotificationReceivedEventArgs*);

// The engine's permission to notify: granted to the allowed origins, refused to every other,
// without a prompt. Other permissions keep the engine's default.
void answer_notification_permission(std::vector<std::string> const& allowed_origins, ICoreWebView2PermissionRequestedEventArgs*);

}
