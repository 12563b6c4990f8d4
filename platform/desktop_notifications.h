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
    // A sound-theme name; none makes the notification silent.
    std::optional<std::string> sound_name;
};

// The desktop's notification service, as the notification facility needs it.
class DesktopNotifications {
public:
    using ActionHandler = std::function<void(std::string const& action_id)>;

    virtual ~DesktopNotifications() = default;

    // Hands the notification to a thread of its own, named "notification", and returns. That
    // thread shows it and waits for the user: an invoked action runs the handler there with the
    // action's id; a dismissal, an expiry or a failure to show ends the thread with nothing sent.
    virtual void show(DesktopNotification, ActionHandler) = 0;

    // The folder of the running executable, which tells a development build from an installed one.
    virtual std::filesystem::path executable_folder() const = 0;
};

}
