#pragma once

#include "platform/windows/com_handler.h"
#include "platform/windows/winrt_toast_interfaces.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velka::platform::windows_backend {

class WindowsBackend;

// WinRT toasts (Windows.UI.Notifications), shown and watched from the main thread: no thread of
// its own. The toasts' events come on the system's threads and are posted to the main thread.
// At most open_toast_limit toasts are watched; a newer one makes the oldest's response go
// unheard (as a dismissal would).
class ToastNotifier : public std::enable_shared_from_this<ToastNotifier> {
public:
    static constexpr std::size_t open_toast_limit = 32;

    // Called on the main thread with the launch text or the button's arguments, or with none
    // when the toast went without a click (dismissed, expired, failed).
    using Response = std::function<void(std::optional<std::string> activation)>;

    // None where the system has no toast service (Wine: the class is not registered).
    static std::shared_ptr<ToastNotifier> create(WindowsBackend&);
    ~ToastNotifier();

    // False when the toast could not be handed to the system; the response then never runs.
    bool show(std::wstring const& app_id, std::string const& xml, Response);

private:
    struct OpenToast {
        std::uint64_t id;
        ComPointer<winrt::IToastNotification> toast;
        EventRegistrationToken activated {};
        EventRegistrationToken dismissed {};
        EventRegistrationToken failed {};
        Response response;
    };

    ToastNotifier(WindowsBackend&, ComPointer<winrt::IToastNotificationManagerStatics>, ComPointer<winrt::IToastNotificationFactory>);
    ComPointer<winrt::IXmlDocument> load(std::string const& xml) const;
    void watch(OpenToast&);
    void respond(std::uint64_t id, std::optional<std::string> activation);
    static void stop_watching(OpenToast&);

    WindowsBackend& m_backend;
    ComPointer<winrt::IToastNotificationManagerStatics> m_manager;
    ComPointer<winrt::IToastNotificationFactory> m_factory;
    std::deque<OpenToast> m_open;
    std::uint64_t m_next_id { 1 };
};

}
