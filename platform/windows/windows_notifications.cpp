/*
 * Shows a desktop notification as a toast, or as a balloon of the first tray icon when toasts are
 * missing or refuse it. show() only queues the work; show_now() runs on the main loop, so the
 * toast lookup and the tray are touched by that thread alone. Both ways end in the caller's
 * handler, which is called with an action id that the notification itself listed.
 */
#include "platform/windows/windows_notifications.h"
#include "platform/process_info.h"
#include "platform/shared/notification_sound.h"
#include "platform/shared/toast_xml.h"
#include "platform/windows/toast_notifier.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_backend.h"
#include "platform/windows/windows_tray.h"

#include <algorithm>

namespace velka::platform::windows_backend {

// The action a click on the balloon stands for. A notification that lists only "reply", say, gets
// no answer from its balloon.
static constexpr char const default_action[] = "default";

WindowsNotifications::WindowsNotifications(WindowsBackend& backend)
    : m_backend(backend)
{
}

WindowsNotifications::~WindowsNotifications() = default;

std::filesystem::path WindowsNotifications::executable_folder() const
{
    // An executable path that cannot be found gives an empty folder, not an error.
    auto path = executable_path();
    return path ? path->parent_path() : std::filesystem::path();
}

void WindowsNotifications::show(DesktopNotification notification, ActionHandler handler)
{
    // The lambda owns the notification and the handler, as the caller's are gone when it runs; it
    // is mutable so that the handler can be moved on.
    m_backend.post([this, notification = std::move(notification), handler = std::move(handler)]() mutable {
        show_now(notification, std::move(handler));
    });
}

void WindowsNotifications::show_now(DesktopNotification const& notification, ActionHandler handler)
{
    if (!m_toasts_looked_for) {
        // Set before the attempt, so that a failed creation is not repeated for each later
        // notification.
        m_toasts_looked_for = true;
        m_toasts = ToastNotifier::create(m_backend);
    }
    // The handler is lent, not moved, because the balloon still needs it when the toast fails. The
    // notifier is kept after such a failure, so the next notification tries a toast again.
    if (m_toasts && show_toast(notification, handler))
        return;
    show_balloon(notification, std::move(handler));
}

static bool has_action(std::vector<NotificationAction> const& actions, std::string const& id)
{
    return std::any_of(actions.begin(), actions.end(), [&id](auto const& action) { return action.id == id; });
}

bool WindowsNotifications::show_toast(DesktopNotification const& notification, ActionHandler const& handler)
{
    std::wstring const identity = notification.desktop_entry ? widen(*notification.desktop_entry) : default_toast_identity;
    // A toast reports what its XML gave it, the id of one of its actions; anything else is no
    // action of this notification.
    auto response = [handler, actions = notification.actions](std::optional<std::string> activation) {
        // With the actions "default" and "reply", an activation of "reply" calls the handler;
        // "other" or no activation at all does not.
        if (activation && has_action(actions, *activation) && handler)
            handler(*activation);
    };
    return m_toasts->show(identity, toast_xml(notification), std::move(response));
}

void WindowsNotifications::show_balloon(DesktopNotification const& notification, ActionHandler handler)
{
    WindowsTray* tray = m_backend.first_tray();
    // Without a tray the notification is dropped and its handler is never called.
    if (!tray)
        return;
    bool const clickable = has_action(notification.actions, default_action);
    auto watcher = [handler = std::move(handler), clickable](WindowsTray::BalloonOutcome outcome) {
        if (outcome == WindowsTray::BalloonOutcome::Clicked && clickable && handler)
            handler(default_action);
    };
    // An empty text would take the balloon away instead of showing it.
    std::string const body = notification.body.empty() ? std::string(" ") : notification.body;
    (void)tray->show_balloon(notification.summary, body, toast_audio(notification.sound).silent, std::move(watcher));
}

}
