/*
 * Two WebKit signals are answered here. When the context asks for initial notification
 * permissions, it gets the list of origins stored with it; when a web view shows a notification,
 * its title, body and a click callback go to the backend's delegate. The callback may be called
 * and destroyed on another thread, so it only posts work to the main loop.
 */
#include "platform/linux/web_notifications.h"
#include "platform/linux/linux_backend.h"

#include <memory>

namespace velka::platform::linux_backend {

static constexpr char const allowed_origins_key[] = "velka-notification-origins";

static void on_initialize_permissions(WebKitWebContext* context, gpointer data)
{
    // Borrowed from the context's data, and read again at each emission.
    auto const& origins = *static_cast<std::vector<std::string> const*>(data);
    GList* allowed = nullptr;
    for (auto const& origin : origins) {
        if (WebKitSecurityOrigin* security_origin = webkit_security_origin_new_for_uri(origin.c_str()))
            allowed = g_list_prepend(allowed, security_origin);
    }
    // The list and its references belong to this function and are released after the call. The
    // null is the list of disallowed origins.
    webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
    g_list_free_full(allowed, [](gpointer origin) { webkit_security_origin_unref(static_cast<WebKitSecurityOrigin*>(origin)); });
}

// Call this once per context: a second call would replace the stored vector, deleting the one that
// the first handler still reads.
void allow_notifications_from(WebKitWebContext* context, std::vector<std::string> origins)
{
    auto* kept = new std::vector<std::string>(std::move(origins));
    g_object_set_data_full(G_OBJECT(context), allowed_origins_key, kept,
        [](gpointer data) { delete static_cast<std::vector<std::string>*>(data); });
    g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(on_initialize_permissions), kept);
}

// The engine's notification object belongs to the main thread; the click may come from the
// thread that watches the desktop notification, so both the click and the last reference go
// to the main thread.
static std::function<void()> click_on_main_thread(WebKitNotification* notification)
{
    // Used as the shared pointer's deleter: it runs on whichever thread drops the last copy of the
    // callback, and only queues the unref.
    auto posted_unref = [](WebKitNotification* held) {
        g_idle_add([](gpointer object) -> gboolean { g_object_unref(object); return G_SOURCE_REMOVE; }, held);
    };
    std::shared_ptr<WebKitNotification> held(WEBKIT_NOTIFICATION(g_object_ref(notification)), posted_unref);
    return [held] {
        // Each click takes a reference of its own, so the notification is still there if the
        // callback is destroyed before the main loop gets to it.
        g_idle_add([](gpointer object) -> gboolean {
            webkit_notification_clicked(WEBKIT_NOTIFICATION(object));
            g_object_unref(object);
            return G_SOURCE_REMOVE;
        }, g_object_ref(held.get()));
    };
}

// The delegate's answer is the signal's result: FALSE, also given without a delegate, leaves the
// notification to WebKit's default handling.
static gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data)
{
    auto* delegate = static_cast<LinuxBackend*>(data)->delegate();
    if (!delegate)
        return FALSE;
    char const* title = webkit_notification_get_title(notification);
    char const* body = webkit_notification_get_body(notification);
    return delegate->on_web_notification(WebNotification {
        .title = title ? title : "",
        .body = body ? body : "",
        .click = click_on_main_thread(notification),
    });
}

// The backend is passed as a plain pointer, so it must outlive the web view's signals.
void route_web_notifications(WebKitWebView* web_view, LinuxBackend& backend)
{
    g_signal_connect(web_view, "show-notification", G_CALLBACK(on_show_notification), &backend);
}

}
