#pragma once

#include "platform/backend.h"
#include "platform/windows/com_handler.h"

#include <windows.h>
#include <WebView2.h>

#include <memory>
#include <string>

namespace velka::platform::windows_backend {

class WindowsBackend;
class WindowsWindow;

// The WebView2 web view in a window's client area. The environment and the controller come
// asynchronously, through the message loop; until the controller is there, the window shows
// its background and scripts to evaluate have no page to run in.
class WebViewHost : public std::enable_shared_from_this<WebViewHost> {
public:
    // Fails at once when the runtime is missing, after the missing-runtime dialog was shown.
    static Result<std::shared_ptr<WebViewHost>> create(WindowsBackend&, WindowsWindow&, WebViewSetup const&,
        std::string const& url);
    ~WebViewHost();

    void set_bounds(RECT);
    void set_visible(bool);
    void focus();
    void evaluate_script(std::string const&);
    std::string const& current_url() const { return m_url; }
    // Stops every event and lets the web view go; the window is about to be destroyed.
    void close();

private:
    WebViewHost(WindowsBackend&, WindowsWindow&, WebViewSetup const&, std::string const& url);
    Result<> start();
    HRESULT on_environment(HRESULT, ICoreWebView2Environment*);
    HRESULT on_controller(HRESULT, ICoreWebView2Controller*);
    void add_page_scripts();
    void navigate_when_scripts_are_in();
    void watch_events();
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
    std::string m_url;
    RECT m_bounds {};
    bool m_visible { true };
    std::size_t m_scripts_pending { 0 };
    bool m_navigated { false };
    ComPointer<ICoreWebView2Environment> m_environment;
    ComPointer<ICoreWebView2Controller> m_controller;
    ComPointer<ICoreWebView2> m_view;
    EventRegistrationToken m_scheme_token {};
    EventRegistrationToken m_message_token {};
    EventRegistrationToken m_source_token {};
    EventRegistrationToken m_accelerator_token {};
};

// The form in which page scripts are given to the web view: the engine runs them in every
// frame, so each runs only where it is the top-level document.
std::string top_frame_only(std::string const& script);

}
