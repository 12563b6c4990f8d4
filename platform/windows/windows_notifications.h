#pragma once

#include "platform/desktop_notifications.h"

namespace velka::platform::windows_backend {

class WindowsBackend;

// Notifications as balloons of the application's tray icon (NIF_INFO): the stand-in for toasts
// where the toast service is missing, as under Wine. A balloon shows the summary and the body,
// plays the system's notification sound unless the notification is silent, and has no buttons:
// a click on it is the "default" action. Without a tray icon nothing is shown.
class WindowsNotifications final : public DesktopNotifications {
public:
    explicit WindowsNotifications(WindowsBackend&);

    void show(DesktopNotification, ActionHandler) override;
    std::filesystem::path executable_folder() const override;

private:
    WindowsBackend& m_backend;
};

// Names the calling thread as debuggers and crash reports show it; nothing where the system
// cannot.
void name_this_thread(wchar_t const* name);

}
