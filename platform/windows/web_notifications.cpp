/*
 * Decides which origins may notify and hands the engine's notifications to the program's delegate.
 * Both entry points use the same origin check. An accepted notification carries a click callback
 * that holds a counted reference to the engine's object and reports back through the backend's
 * queue.
 */
#include "platform/windows/web_notifications.h"
#include "lib/origin/origin.h"
#include "platform/windows/com_handler.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_backend.h"

#include <algorithm>
#include <memory>

namespace velka::platform::windows_backend {

// The engine's notification belongs to the main thread: the click is reported there, and the
// last reference is let go there.
static std::function<void()> click_on_main_thread(WindowsBackend& backend, ICoreWebView2Notification* notification)
{
    notification->AddRef();
    // The last copy of the callback may be dropped on another thread, so the deleter posts the
    // release when it is not on the main thread.
    auto release = [&backend](ICoreWebView2Notification* held) {
        if (backend.is_main_thread())
            held->Release();
        else
            backend.post([held] { held->Release(); });
    };
    std::shared_ptr<ICoreWebView2Notification> held(notification, release);
    return [&backend, held] {
        // The posted work holds its own share, so the notification survives even if the callback
        // is destroyed before the click is reported.
        backend.post([held] { held->ReportClicked(); });
    };
}

static bool is_allowed(std::vector<std::string> const& allowed_origins, LPWSTR address)
{
    // The address is freed here, so callers must not use it afterwards.
    auto const origin = origin_of(take_task_text(address));
    return origin && std::find(allowed_origins.begin(), allowed_origins.end(), origin->serialized()) != allowed_origins.end();
}

void answer_notification_permission(std::vector<std::string> const& allowed_origins, ICoreWebView2PermissionRequestedEventArgs* arguments)
{
    COREWEBVIEW2_PERMISSION_KIND kind;
    LPWSTR address = nullptr;
    // The address is fetched last, so no early return leaves an allocated text behind.
    if (FAILED(arguments->get_PermissionKind(&kind)) || kind != COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS
        || FAILED(arguments->get_Uri(&address)))
        return;
    bool const allowed = is_allowed(allowed_origins, address);
    arguments->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
}

void offer_web_notification(WindowsBackend& backend, std::vector<std::string> const& allowed_origins,
    ICoreWebView2NotificationReceivedEventArgs* arguments)
{
    auto* delegate = backend.delegate();
    LPWSTR text = nullptr;
    if (!delegate || FAILED(arguments->get_SenderOrigin(&text)))
        return;
    if (!is_allowed(allowed_origins, text)) {
        // Marked as handled but never displayed, it is kept from the engine's own display as well.
        arguments->put_Handled(TRUE);
        return;
    }
    ComPointer<ICoreWebView2Notification> notification;
    if (FAILED(arguments->get_Notification(notification.out())) || !notification)
        return;
    WebNotification offered;
    text = nullptr;
    if (SUCCEEDED(notification->get_Title(&text)))
        offered.title = take_task_text(text);
    text = nullptr;
    if (SUCCEEDED(notification->get_Body(&text)))
        offered.body = take_task_text(text);
    offered.click = click_on_main_thread(backend, notification.get());
    // When the delegate declines, Handled stays unset and the engine shows the notification
    // itself.
    if (delegate->on_web_notification(std::move(offered))) {
        arguments->put_Handled(TRUE);
        notification->ReportShown();
    }
}

}
