#pragma once

#include "platform/backend.h"
#include "platform/shared/web_process_restarts.h"
#include "platform/windows/com_handler.h"
#include "platform/windows/trusted_certificate.h"

#include <windows.h>
#include <WebView2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velka::platform::windows_backend {

class WindowsBackend;
class WindowsWindow;

// The WebView2 web view in a window's client area. The environment and the controller come
// asynchronously, through the message loop; until the controller is there, the window shows
// its background and scripts to evaluate have no page to run in.
//
// When the page's process ends abnormally the start address is shown again, or the stopped
// address once the ends come too often (WebProcessRestarts, which counts the browser process's
// ends too); when the browser process ends, the environment and the controller are made anew
// first.
//
// A creation that fails (of the environment or of the controller, at start or after a browser
// process that ended) is tried again from a new environment, a few times with a growing pause;
// when that does not help, or the runtime says that trying again is futile, the user is asked
// whether to try again or to quit: the window never stays blank without a word.
class WebViewHost : public std::enable_shared_from_this<WebViewHost> {
public:
    // Fails at once when the runtime is missing, after the missing-runtime dialog was shown.
    static Result<std::shared_ptr<WebViewHost>> create(WindowsBackend&, WindowsWindow&, WebViewSetup const&,
        std::string const& url, std::string const& stopped_url);
    ~WebViewHost();

    void set_bounds(RECT);
    void set_visible(bool);
    void focus();
    // The window moved: the engine places its popups (select lists, the find bar) by it.
    void window_moved();
    // The window's timer for the next try of a failed creation went off.
    void on_timer(UINT_PTR timer);
    void evaluate_script(std::string const&);
    std::string const& current_url() const { return m_url; }
    // Stops every event and lets the web view go; the window is about to be destroyed.
    void close();

private:
    WebViewHost(WindowsBackend&, WindowsWindow&, WebViewSetup const&, std::string const& url, std::string const& stopped_url);
    HRESULT start();
    HRESULT on_environment(HRESULT, ICoreWebView2Environment*);
    HRESULT on_controller(HRESULT, ICoreWebView2Controller*);
    void creation_failed(HRESULT);
    void start_again();
    void ask_after_failed_creation();
    void add_page_scripts();
    void navigate_when_scripts_are_in();
    template<typename Handler, typename Source, typename Arguments>
    void listen(Source&, HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*), IID const& handler_id,
        HRESULT (WebViewHost::*on_event)(Arguments*), EventRegistrationToken&);
    void add_app_origin_filter();
    void watch_events();
    void watch_later_events();
    HRESULT on_source_changed(ICoreWebView2SourceChangedEventArgs*);
    HRESULT on_content_loading(ICoreWebView2ContentLoadingEventArgs*);
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs*);
    void open_after_process_end();
    void recreate();
    HRESULT check_server_certificate(ICoreWebView2ServerCertificateErrorDetectedEventArgs*);
    HRESULT offer_notification(ICoreWebView2NotificationReceivedEventArgs*);
    HRESULT answer_permission(ICoreWebView2PermissionRequestedEventArgs*);
    // A new top-level document took the old one's place: replies to the one before go nowhere.
    void begin_document() { ++m_document; }
    void release_web_view();
    HRESULT answer_scheme_request(ICoreWebView2WebResourceRequestedEventArgs*);
    HRESULT receive_page_message(ICoreWebView2WebMessageReceivedEventArgs*);
    HRESULT handle_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs*);
    void read_source();

    WindowsBackend& m_backend;
    WindowsWindow* m_window;
    HWND m_handle;
    std::string m_label;
    WebViewSetup m_setup;
    std::string m_start_url;
    std::string m_stopped_url;
    // What the next controller opens first: the start address, or the stopped one after a
    // browser process that kept ending.
    std::string m_first_url;
    std::string m_url;
    std::optional<TrustedCertificate> m_trusted_certificate;
    WebProcessRestarts m_restarts;
    // Counts the top-level documents. A reply carries the count of the document its call came
    // from, and is dropped once another document has taken that one's place: the new document
    // must not get what was meant for the old one, which may have been of another origin.
    std::uint64_t m_document { 0 };
    RECT m_bounds {};
    bool m_visible { true };
    std::size_t m_scripts_pending { 0 };
    bool m_navigated { false };
    // Failed creations since the last one that succeeded (or since the user chose to try again).
    int m_failed_creations { 0 };
    ComPointer<ICoreWebView2Environment> m_environment;
    ComPointer<ICoreWebView2Controller> m_controller;
    ComPointer<ICoreWebView2> m_view;
    ComPointer<ICoreWebView2_14> m_view_14;
    ComPointer<ICoreWebView2_24> m_view_24;
    EventRegistrationToken m_scheme_token {};
    EventRegistrationToken m_process_token {};
    EventRegistrationToken m_content_token {};
    EventRegistrationToken m_certificate_token {};
    EventRegistrationToken m_notification_token {};
    EventRegistrationToken m_permission_token {};
    EventRegistrationToken m_message_token {};
    EventRegistrationToken m_source_token {};
    EventRegistrationToken m_accelerator_token {};
};

// The form in which page scripts are given to the web view: the engine runs them in every
// frame, so each runs only where it is the top-level document.
std::string top_frame_only(std::string const& script);

}
