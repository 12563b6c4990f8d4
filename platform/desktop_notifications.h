#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velka::platform {

struct NotificationAction {
    std::string id;
    std::string label;
};

// One notification as the desktop shows it.
struct DesktopNotification {
    std::string summary;
    std::string body;
    // In order; the one with the id "default" stands for a click on the notification itself.
    std::vector<NotificationAction> actions;
    // The application identity the desktop attributes the notification to; none leaves the
    // desktop's own default.
    std::optional<std::string> desktop_entry;
    // The page's own sound name, as given (none when the page named none); each backend turns
    // it into its desktop's sound with platform/backend/notification_sound.h.
    std::optional<std::string> sound;
};

// The desktop's notification service, as the notification facility needs it.
class DesktopNotifications {
public:
    using ActionHandler = std::function<void(std::string const& action_id)>;

    virtual ~DesktopNotifications() = default;

    // Callable from any thread; returns at once. The notification is shown and its response
    // watched without a thread of its own, so that a page's flood of them costs no threads.
    // The first response decides: an invoked action runs the handler once, on the main thread,
    // with the action's id; a dismissal, an expiry or a failure to show sends nothing. A backend
    // bounds what it keeps for notifications that are still open, and says how.
    virtual void show(DesktopNotification, ActionHandler) = 0;

    // The folder of the running executable, which tells a development build from an installed one.
    virtual std::filesystem::path executable_folder() const = 0;
};

}
