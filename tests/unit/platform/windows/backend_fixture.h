/*
 * Shared ground for tests that run the Windows backend with a fake WebView2 loader.
 * RecordingDelegate stores what the backend reports, and the inline functions build the options,
 * context, window attributes and web view setup that tests start from. A test that needs the event
 * loop hands its work to run_loop and can read the delegate's lists once the loop has ended.
 */
#pragma once

#include "platform/context.h"
#include "platform/windows/windows_backend.h"
#include "platform/windows/windows_window.h"
#include "fake_webview2.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velka::platform::windows_backend {

// What the backend reported, in order.
struct RecordingDelegate final : BackendDelegate {
    std::function<void()> ready;
    std::vector<std::string> window_events;
    std::vector<std::string> menu_events;
    std::vector<TrayEvent> tray_events;
    std::vector<PageMessage> page_messages;
    int session_ends { 0 };
    std::vector<WebNotification> web_notifications;
    // Returned to the backend by on_web_notification; the notification is recorded whichever value
    // this has.
    bool shows_web_notifications { true };
    // Called after the event has been stored, with the same text, so a test can act at that
    // moment.
    std::function<void(std::string const&)> on_window_event_seen;

    void on_ready() override
    {
        if (ready)
            ready();
    }
    void on_window_event(std::string const& label, WindowEvent const& event) override
    {
        // Turns the event into text such as "moved 10,20". The final branch takes whatever is not
        // matched above it, so a new alternative in WindowEvent would be recorded as destroyed
        // until it gets a branch of its own.
        std::string name = std::visit(
            [](auto const& e) -> std::string {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, WindowMoved>)
                    return "moved " + std::to_string(e.position.x) + "," + std::to_string(e.position.y);
                else if constexpr (std::is_same_v<E, WindowResized>)
                    return "resized " + std::to_string(e.size.width) + "x" + std::to_string(e.size.height);
                else if constexpr (std::is_same_v<E, WindowCloseRequested>)
                    return "close requested";
                else
                    return "destroyed";
            },
            event);
        window_events.push_back(label + ": " + name);
        if (on_window_event_seen)
            on_window_event_seen(window_events.back());
    }
    void on_menu_event(std::string const& id) override { menu_events.push_back(id); }
    void on_tray_event(std::string const&, TrayEvent const& event) override { tray_events.push_back(event); }
    void on_page_message(PageMessage message) override { page_messages.push_back(std::move(message)); }
    void on_session_end() override { ++session_ends; }
    bool on_web_notification(WebNotification notification) override
    {
        web_notifications.push_back(std::move(notification));
        return shows_web_notifications;
    }
};

// The fake loader beside the test program.
inline WindowsBackendOptions fake_web_view()
{
    return WindowsBackendOptions { .webview_loader = L"fake_webview2.dll" };
}

// The context of a whole application over the real backend (platform::Builder).
inline Context app_context()
{
    Context context;
    context.product_name = "VELKA";
    context.app_id = "es.velka.prueba";
    context.app_scheme = "velka";
    return context;
}

inline WindowAttributes main_window_attributes()
{
    WindowAttributes attributes;
    attributes.label = "principal";
    attributes.url = "http://velka.localhost/index.html";
    attributes.title = "VELKA";
    attributes.inner_size = { 1180, 820 };
    attributes.min_inner_size = LogicalSize { 420, 560 };
    attributes.centered = true;
    return attributes;
}

inline WebViewSetup app_scheme_setup()
{
    WebViewSetup setup;
    setup.app_scheme = "velka";
    // Echoes the request: the method comes back in X-Method and the URI as the body, so a test can
    // read from the response what the handler was given.
    setup.scheme_handler = [](SchemeRequest const& request) {
        SchemeResponse response;
        response.headers = { { "Content-Type", "text/html" }, { "X-Method", request.method } };
        response.body.assign(request.uri.begin(), request.uri.end());
        return response;
    };
    setup.init_scripts = { "window.first = 1;", "window.second = 2;" };
    setup.data_directory = L"C:\\perfil\\org.velka";
    return setup;
}

// Runs the event loop until the work, run once the loop is ready, has called quit().
inline void run_loop(WindowsBackend& backend, RecordingDelegate& delegate, std::function<void()> work)
{
    // The closure holds the backend by reference and stays in the delegate after the loop ends, so
    // on_ready must not be called once the backend is gone. Work that posts further steps must
    // have one of them call quit.
    delegate.ready = [&backend, work = std::move(work)] {
        work();
        // A failed assertion left the work early: nothing else would end the loop.
        if (::testing::Test::HasFatalFailure())
            backend.quit(1);
    };
    backend.run(delegate);
}

}
