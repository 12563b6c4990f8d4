#pragma once

#include "platform/desktop_notifications.h"

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace velka::platform::linux_backend {

// Notifications handed to the desktop and not yet answered. A notification server answers in
// about a millisecond, yet a page's burst of a thousand at once kept 830 to 900 in flight at the
// test's server; past the bound a new notification is dropped, as one that the desktop failed
// to show, so that calls to a stalled server cannot pile up without end.
inline constexpr std::size_t max_notifications_in_flight = 1024;
// Shown notifications whose response is still watched. Far fewer stay open in real use, on
// screen or in a desktop's list; past the bound the oldest is forgotten (a click on it then sends
// nothing), so that a page cannot grow the host without end by never letting them close.
inline constexpr std::size_t max_watched_notifications = 1024;

// Notifications through org.freedesktop.Notifications on the session bus, all of them on the
// main loop: the calls are asynchronous and the responses arrive as ActionInvoked and
// NotificationClosed signals, matched to the notification by its id.
class LinuxNotifications final : public DesktopNotifications, public std::enable_shared_from_this<LinuxNotifications> {
public:
    // Runs work on the thread of the main loop, the one whose context the connection's
    // replies and signals are dispatched on.
    using Post = std::function<void(std::function<void()>)>;

    // Opens a connection to the session bus for the caller to own, or gives null when there is
    // none; called again after the bus closed the last one.
    using Connect = std::function<GDBusConnection*()>;

    // On a connection of its own, opened again when the bus closes it. Null when the session has
    // no bus that answers.
    static std::shared_ptr<LinuxNotifications> create(Post);
    // On a connection of the caller's choice (it takes a reference), replaced by one from connect
    // after the bus closed it.
    static std::shared_ptr<LinuxNotifications> create(GDBusConnection*, Post, Connect = {});
    ~LinuxNotifications() override;
    LinuxNotifications(LinuxNotifications const&) = delete;
    LinuxNotifications& operator=(LinuxNotifications const&) = delete;

    void show(DesktopNotification, ActionHandler) override;
    std::filesystem::path executable_folder() const override;

    // Runs the answer to an invoked action, with the activation token that the server sent
    // for it (ActivationToken, before ActionInvoked), if any.
    using ClickScope = std::function<void(std::optional<std::string> const& activation_token, std::function<void()> const& answer)>;
    void set_click_scope(ClickScope);

private:
    struct Watched {
        std::uint32_t id { 0 };
        ActionHandler handler;
        std::optional<std::string> activation_token;
    };

    // One notification on its way to the desktop, carried through the calls' callbacks.
    struct Pending;

    LinuxNotifications(GDBusConnection*, Post, Connect);
    static void on_capabilities(GObject* connection, GAsyncResult*, gpointer pending);
    static void on_notified(GObject* connection, GAsyncResult*, gpointer pending);
    static void on_signal(GDBusConnection*, char const* sender, char const* object_path, char const* interface_name,
        char const* signal_name, GVariant* parameters, gpointer self);

    bool connection_lost() const;

    // The rest runs on the main loop's thread only.
    void adopt(GDBusConnection* fresh);
    void start(DesktopNotification, ActionHandler);
    void finish_call();
    void watch(std::uint32_t id, ActionHandler);
    void respond(std::uint32_t id, std::optional<std::string> const& action);
    void take_activation_token(std::uint32_t id, std::string token);

    // Replaced on the main loop's thread only, which reads it without the lock.
    mutable std::mutex m_connection_lock;
    GDBusConnection* m_connection;
    Post m_post;
    ClickScope m_click_scope;
    Connect m_connect;
    unsigned m_subscription { 0 };
    std::size_t m_in_flight { 0 };
    std::uint64_t m_next_order { 0 };
    // By the order they were shown in: the first is the oldest.
    std::map<std::uint64_t, Watched> m_watched;
    std::unordered_map<std::uint32_t, std::uint64_t> m_order_by_id;
};

}
