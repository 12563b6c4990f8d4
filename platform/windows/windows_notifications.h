#pragma once

#include "platform/desktop_notifications.h"

#include <memory>

namespace velka::platform::windows_backend {

class ToastNotifier;
class WindowsBackend;

// Notifications as WinRT toasts attributed to the notification's application identity, shown
// and watched from the main loop. Where the system has no toast service (Wine), a balloon of the
// application's tray icon (NIF_INFO) stands in: it shows the summary and the body, plays the
// system's notification sound unless the notification is silent, and has no buttons; a click on
// it is the "default" action, and a newer balloon takes an older one's place. Without a tray icon
// nothing is shown. What is kept of open notifications is bounded: ToastNotifier's limit of
// watched toasts, and one balloon.
class WindowsNotifications final : public DesktopNotifications {
public:
    explicit WindowsNotifications(WindowsBackend&);
    ~WindowsNotifications() override;

    void show(DesktopNotification, ActionHandler) override;
    std::filesystem::path executable_folder() const override;

private:
    void show_now(DesktopNotification const&, ActionHandler);
    bool show_toast(DesktopNotification const&, ActionHandler const&);
    void show_balloon(DesktopNotification const&, ActionHandler);

    WindowsBackend& m_backend;
    // Looked for once, on the main thread, when the first notification comes.
    bool m_toasts_looked_for { false };
    std::shared_ptr<ToastNotifier> m_toasts;
};

// The identity of toasts of a notification that names none: the system's own shell
// (PowerShell), which every Windows lets show toasts.
inline constexpr wchar_t default_toast_identity[] = L"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe";

}
