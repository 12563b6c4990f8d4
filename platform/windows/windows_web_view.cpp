#include "platform/windows/windows_web_view.h"
#include "platform/windows/missing_runtime_dialog.h"
#include "platform/windows/native_menu.h"
#include "platform/windows/system_error.h"
#include "platform/windows/web_notifications.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_backend.h"
#include "platform/windows/windows_window.h"
#include "lib/origin/origin.h"

#include <shlwapi.h>

namespace velka::platform::windows_backend {

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// What the loader answers when it finds no runtime for this user.
static constexpr HRESULT runtime_not_found = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
// What a creation answers when trying again cannot help (the profile folder is in use by web
// views of other options, for one): the runtime's documentation says not to retry then.
static constexpr HRESULT retry_futile = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
// Creations tried again before the user is asked, and the pause before the first of them, which
// doubles each time.
static constexpr int creation_retries = 3;
static constexpr UINT first_retry_pause_milliseconds = 250;
// The window's timer that runs the next try.
static constexpr UINT_PTR retry_timer = 0x5645;
// The boot page's background in dark mode, for what shows before it paints.
static constexpr COREWEBVIEW2_COLOR dark_background { 255, 0x0B, 0x0B, 0x0B };

std::string top_frame_only(std::string const& script)
{
    return "if (window === window.top) {\n" + script + "\n}\n";
}

// The loader beside the executable, never one found elsewhere on the search path.
static std::wstring loader_path(std::wstring const& name)
{
    if (name.find_first_of(L"\\/") != std::wstring::npos)
        return name;
    // The path may be longer than MAX_PATH: the buffer grows until the whole of it fits.
    std::wstring folder(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, folder.data(), static_cast<DWORD>(folder.size()))) >= folder.size()
        && folder.size() < 32768)
        folder.resize(folder.size() * 2);
    folder.resize(length);
    auto const slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? name : folder.substr(0, slash + 1) + name;
}

static CreateEnvironmentFunction environment_factory(std::wstring const& loader_name)
{
    // The loader stays loaded for the process's life: web views may outlive any one window.
    HMODULE loader = LoadLibraryExW(loader_path(loader_name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!loader)
        return nullptr;
    return reinterpret_cast<CreateEnvironmentFunction>(
        reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
}

WebViewHost::WebViewHost(WindowsBackend& backend, WindowsWindow& window, WebViewSetup const& setup, std::string const& url,
    std::string const& stopped_url)
    : m_backend(backend)
    , m_window(&window)
    , m_handle(window.handle())
    , m_label(window.label())
    , m_setup(setup)
    , m_start_url(url)
    , m_stopped_url(stopped_url)
    , m_first_url(url)
    , m_url(url)
    , m_trusted_certificate(TrustedCertificate::load(setup.trusted_certificate_file, setup.trusted_certificate_host))
{
}

WebViewHost::~WebViewHost()
{
    close();
}

Result<std::shared_ptr<WebViewHost>> WebViewHost::create(WindowsBackend& backend, WindowsWindow& window,
    WebViewSetup const& setup, std::string const& url, std::string const& stopped_url)
{
    std::shared_ptr<WebViewHost> host(new WebViewHost(backend, window, setup, url, stopped_url));
    HRESULT const started = host->start();
    if (started == runtime_not_found) {
        show_missing_runtime_dialog();
        return failure("the WebView2 Runtime is not installed for this user");
    }
    if (FAILED(started))
        host->creation_failed(started);
    return host;
}

HRESULT WebViewHost::start()
{
    auto const factory = environment_factory(m_backend.options().webview_loader);
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    auto* handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [weak](HRESULT result, ICoreWebView2Environment* environment) {
            auto host = weak.lock();
            return host ? host->on_environment(result, environment) : S_OK;
        });
    HRESULT const started = factory ? factory(nullptr, m_setup.data_directory.c_str(), nullptr, handler) : runtime_not_found;
    handler->Release();
    return started;
}

HRESULT WebViewHost::on_environment(HRESULT result, ICoreWebView2Environment* environment)
{
    if (!m_window)
        return S_OK;
    if (FAILED(result) || !environment) {
        creation_failed(FAILED(result) ? result : E_POINTER);
        return S_OK;
    }
    m_environment = ComPointer<ICoreWebView2Environment>::share(environment);
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    auto* handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [weak](HRESULT result, ICoreWebView2Controller* controller) {
            auto host = weak.lock();
            return host ? host->on_controller(result, controller) : S_OK;
        });
    HRESULT const created = environment->CreateCoreWebView2Controller(m_handle, handler);
    handler->Release();
    if (FAILED(created))
        creation_failed(created);
    return S_OK;
}

HRESULT WebViewHost::on_controller(HRESULT result, ICoreWebView2Controller* controller)
{
    if (!m_window)
        return S_OK;
    if (FAILED(result) || !controller) {
        creation_failed(FAILED(result) ? result : E_POINTER);
        return S_OK;
    }
    m_controller = ComPointer<ICoreWebView2Controller>::share(controller);
    if (FAILED(controller->get_CoreWebView2(m_view.out())) || !m_view) {
        creation_failed(E_NOINTERFACE);
        return S_OK;
    }
    m_failed_creations = 0;
    ComPointer<ICoreWebView2Settings> settings;
    if (SUCCEEDED(m_view->get_Settings(settings.out())) && settings)
        settings->put_AreDevToolsEnabled(FALSE);
    ComPointer<ICoreWebView2Controller2> controller_2;
    if (system_uses_dark_mode()
        && SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(controller_2.out())))
        && controller_2)
        controller_2->put_DefaultBackgroundColor(dark_background);
    controller->put_Bounds(m_bounds);
    controller->put_IsVisible(m_visible);
    watch_events();
    add_page_scripts();
    // The window took the keyboard focus when it was shown, before the web view was there to
    // take it over: it is handed on now, or every key would go to the empty host window.
    if (GetFocus() == m_handle)
        focus();
    return S_OK;
}

// The runtime's documentation: retry a failed creation, unless it failed with
// ERROR_INVALID_STATE, and retry from a new environment, since the old one may belong to a
// runtime that was updated or removed meanwhile.
void WebViewHost::creation_failed(HRESULT result)
{
    release_web_view();
    if (!m_window)
        return;
    if (result != retry_futile && m_failed_creations < creation_retries) {
        UINT const pause = first_retry_pause_milliseconds << m_failed_creations;
        ++m_failed_creations;
        SetTimer(m_handle, retry_timer, pause, nullptr);
        return;
    }
    // Posted: the dialog waits for the user, which must not happen inside the runtime's call.
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    m_backend.post([weak] {
        if (auto host = weak.lock())
            host->ask_after_failed_creation();
    });
}

void WebViewHost::on_timer(UINT_PTR timer)
{
    if (timer != retry_timer)
        return;
    KillTimer(m_handle, retry_timer);
    start_again();
}

void WebViewHost::start_again()
{
    if (!m_window || m_controller)
        return;
    begin_document();
    m_navigated = false;
    HRESULT const started = start();
    if (FAILED(started))
        creation_failed(started);
}

void WebViewHost::ask_after_failed_creation()
{
    if (!m_window)
        return;
    std::wstring name(static_cast<std::size_t>(GetWindowTextLengthW(m_handle)) + 1, L'\0');
    name.resize(static_cast<std::size_t>(GetWindowTextW(m_handle, name.data(), static_cast<int>(name.size()))));
    HWND const owner = IsWindowVisible(m_handle) ? m_handle : nullptr;
    if (ask_after_failed_start(owner, name) == AfterFailedStart::Quit) {
        // Closed as the user closes it: the program ends the way it always does with its window.
        if (m_window)
            PostMessageW(m_handle, WM_CLOSE, 0, 0);
        return;
    }
    m_failed_creations = 0;
    start_again();
}

// Scripts are registered asynchronously; the first document is asked for once they all are,
// so that it gets them too.
void WebViewHost::add_page_scripts()
{
    m_scripts_pending = m_setup.init_scripts.size();
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    for (auto const& script : m_setup.init_scripts) {
        auto* handler = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, [weak](HRESULT, LPCWSTR) {
                if (auto host = weak.lock()) {
                    if (host->m_scripts_pending > 0)
                        --host->m_scripts_pending;
                    host->navigate_when_scripts_are_in();
                }
                return S_OK;
            });
        if (FAILED(m_view->AddScriptToExecuteOnDocumentCreated(widen(top_frame_only(script)).c_str(), handler))
            && m_scripts_pending > 0)
            --m_scripts_pending;
        handler->Release();
    }
    navigate_when_scripts_are_in();
}

void WebViewHost::navigate_when_scripts_are_in()
{
    if (m_navigated || m_scripts_pending > 0 || !m_view)
        return;
    m_navigated = true;
    m_view->Navigate(widen(m_first_url).c_str());
}

// Hands one event of the web view to a method of the host, for as long as the host is there.
template<typename Handler, typename Source, typename Arguments>
void WebViewHost::listen(Source& source, HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
    IID const& handler_id, HRESULT (WebViewHost::*on_event)(Arguments*), EventRegistrationToken& token)
{
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    auto* handler = make_handler<Handler>(handler_id, [weak, on_event](auto*, Arguments* arguments) {
        auto host = weak.lock();
        return host && arguments ? ((*host).*on_event)(arguments) : S_OK;
    });
    (source.*add)(handler, &token);
    handler->Release();
}

// Every request for the app origin is answered here, never by the network: those of frames and
// workers too, which only the filter with source kinds of a newer runtime catches (the older
// call's filter sees the main frame's requests alone).
void WebViewHost::add_app_origin_filter()
{
    std::wstring const filter = widen(m_backend.app_origin(m_setup.app_scheme)) + L"/*";
    ComPointer<ICoreWebView2_22> view_22;
    if (SUCCEEDED(m_view->QueryInterface(IID_ICoreWebView2_22, reinterpret_cast<void**>(view_22.out()))) && view_22
        && SUCCEEDED(view_22->AddWebResourceRequestedFilterWithRequestSourceKinds(filter.c_str(),
            COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)))
        return;
    m_view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
}

void WebViewHost::watch_events()
{
    add_app_origin_filter();
    ICoreWebView2& view = *m_view.get();
    listen(view, &ICoreWebView2::add_WebResourceRequested, IID_ICoreWebView2WebResourceRequestedEventHandler,
        &WebViewHost::answer_scheme_request, m_scheme_token);
    listen(view, &ICoreWebView2::add_WebMessageReceived, IID_ICoreWebView2WebMessageReceivedEventHandler,
        &WebViewHost::receive_page_message, m_message_token);
    listen(view, &ICoreWebView2::add_SourceChanged, IID_ICoreWebView2SourceChangedEventHandler, &WebViewHost::on_source_changed,
        m_source_token);
    listen(*m_controller.get(), &ICoreWebView2Controller::add_AcceleratorKeyPressed, IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
        &WebViewHost::handle_accelerator_key, m_accelerator_token);
    listen(view, &ICoreWebView2::add_ProcessFailed, IID_ICoreWebView2ProcessFailedEventHandler, &WebViewHost::on_process_failed,
        m_process_token);
    listen(view, &ICoreWebView2::add_ContentLoading, IID_ICoreWebView2ContentLoadingEventHandler, &WebViewHost::on_content_loading,
        m_content_token);
    listen(view, &ICoreWebView2::add_PermissionRequested, IID_ICoreWebView2PermissionRequestedEventHandler,
        &WebViewHost::answer_permission, m_permission_token);
    watch_later_events();
}

// Events of later versions of the runtime; an older runtime goes without them.
void WebViewHost::watch_later_events()
{
    if (m_trusted_certificate
        && SUCCEEDED(m_view->QueryInterface(IID_ICoreWebView2_14, reinterpret_cast<void**>(m_view_14.out()))) && m_view_14)
        listen(*m_view_14.get(), &ICoreWebView2_14::add_ServerCertificateErrorDetected,
            IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler, &WebViewHost::check_server_certificate, m_certificate_token);
    if (SUCCEEDED(m_view->QueryInterface(IID_ICoreWebView2_24, reinterpret_cast<void**>(m_view_24.out()))) && m_view_24)
        listen(*m_view_24.get(), &ICoreWebView2_24::add_NotificationReceived, IID_ICoreWebView2NotificationReceivedEventHandler,
            &WebViewHost::offer_notification, m_notification_token);
}

HRESULT WebViewHost::on_source_changed(ICoreWebView2SourceChangedEventArgs*)
{
    read_source();
    return S_OK;
}

// The new document counts from the moment it commits, before any of its scripts runs: a
// navigation that only started may still fail or turn into a download, and leave the old
// document in place, with its calls waiting for their answers.
HRESULT WebViewHost::on_content_loading(ICoreWebView2ContentLoadingEventArgs*)
{
    begin_document();
    return S_OK;
}

// The page's process or the browser process ended. Other processes (a frame's, the GPU's,
// utilities) the runtime brings back by itself. A page process that does not answer is no end:
// the runtime says so again every few seconds while a long script runs or the system is busy,
// and the page may well come back; counting each report would stop the web view over one hang.
HRESULT WebViewHost::on_process_failed(ICoreWebView2ProcessFailedEventArgs* arguments)
{
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    if (FAILED(arguments->get_ProcessFailedKind(&kind)))
        return S_OK;
    bool const browser = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    if (!browser && kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
        return S_OK;
    bool const stop = m_restarts.on_process_ended(WebProcessRestarts::Clock::now()) == AfterWebProcessEnd::StoppedPage
        && !m_stopped_url.empty();
    m_first_url = stop ? m_stopped_url : m_start_url;
    // Posted: the web view must not be navigated or closed from inside its own event.
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    m_backend.post([weak, browser] {
        auto host = weak.lock();
        if (!host || !host->m_window)
            return;
        if (browser)
            host->recreate();
        else
            host->open_after_process_end();
    });
    return S_OK;
}

void WebViewHost::open_after_process_end()
{
    if (!m_view)
        return;
    begin_document();
    m_view->Navigate(widen(m_first_url).c_str());
}

// A web view whose browser process has gone can do nothing more: a new environment and a new
// controller take its place, and open m_first_url once the page scripts are in again; a
// creation that fails goes the way of one at start.
void WebViewHost::recreate()
{
    release_web_view();
    start_again();
}

HRESULT WebViewHost::check_server_certificate(ICoreWebView2ServerCertificateErrorDetectedEventArgs* arguments)
{
    LPWSTR uri = nullptr;
    ComPointer<ICoreWebView2Certificate> certificate;
    if (FAILED(arguments->get_RequestUri(&uri)))
        uri = nullptr;
    std::string const request_uri = take_task_text(uri);
    if (FAILED(arguments->get_ServerCertificate(certificate.out())) || !certificate)
        return S_OK;
    LPWSTR pem = nullptr;
    if (FAILED(certificate->ToPemEncoding(&pem)))
        pem = nullptr;
    if (m_trusted_certificate && m_trusted_certificate->accepts(request_uri, take_task_text(pem)))
        arguments->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
    return S_OK;
}

void WebViewHost::read_source()
{
    LPWSTR source = nullptr;
    if (m_view && SUCCEEDED(m_view->get_Source(&source)))
        m_url = take_task_text(source);
}

static wchar_t const* reason_phrase(int status)
{
    switch (status) {
    case 200: return L"OK";
    case 404: return L"Not Found";
    case 500: return L"Internal Server Error";
    default: return L"";
    }
}

HRESULT WebViewHost::answer_scheme_request(ICoreWebView2WebResourceRequestedEventArgs* arguments)
{
    if (!m_environment || !m_setup.scheme_handler)
        return S_OK;
    ComPointer<ICoreWebView2WebResourceRequest> request;
    if (FAILED(arguments->get_Request(request.out())) || !request)
        return S_OK;
    SchemeRequest scheme_request { "GET", {} };
    LPWSTR text = nullptr;
    if (SUCCEEDED(request->get_Uri(&text)))
        scheme_request.uri = take_task_text(text);
    text = nullptr;
    if (SUCCEEDED(request->get_Method(&text)) && text)
        scheme_request.method = take_task_text(text);
    SchemeResponse const answer = m_setup.scheme_handler(scheme_request);

    std::wstring headers;
    for (auto const& [name, value] : answer.headers)
        headers += widen(name) + L": " + widen(value) + L"\r\n";
    ComPointer<IStream> body(SHCreateMemStream(answer.body.data(), static_cast<UINT>(answer.body.size())));
    ComPointer<ICoreWebView2WebResourceResponse> response;
    if (body && SUCCEEDED(m_environment->CreateWebResourceResponse(body.get(), answer.status, reason_phrase(answer.status),
                    headers.c_str(), response.out())))
        arguments->put_Response(response.get());
    return S_OK;
}

// The origin of the document that posted a message, from the address the web view names; an
// address without one (about:blank, data:) is an opaque origin.
static std::string sender_origin(ICoreWebView2WebMessageReceivedEventArgs* arguments)
{
    LPWSTR source = nullptr;
    if (FAILED(arguments->get_Source(&source)) || !source)
        return {};
    auto const origin = origin_of(take_task_text(source));
    return origin ? origin->serialized() : "null";
}

HRESULT WebViewHost::receive_page_message(ICoreWebView2WebMessageReceivedEventArgs* arguments)
{
    auto* delegate = m_backend.delegate();
    if (!delegate)
        return S_OK;
    LPWSTR text = nullptr;
    // A message that is not a text is not the transport's.
    if (FAILED(arguments->TryGetWebMessageAsString(&text)) || !text)
        return S_OK;

    PageMessage message;
    message.window_label = m_label;
    message.webview_label = m_label;
    message.source_origin = sender_origin(arguments);
    message.body = take_task_text(text);
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    message.reply = [weak, document = m_document](std::string framed) {
        auto host = weak.lock();
        if (host && host->m_view && host->m_document == document)
            host->m_view->PostWebMessageAsString(widen(framed).c_str());
    };
    delegate->on_page_message(std::move(message));
    return S_OK;
}

HRESULT WebViewHost::offer_notification(ICoreWebView2NotificationReceivedEventArgs* arguments)
{
    offer_web_notification(m_backend, m_setup.notification_origins, arguments);
    return S_OK;
}

HRESULT WebViewHost::answer_permission(ICoreWebView2PermissionRequestedEventArgs* arguments)
{
    answer_notification_permission(m_setup.notification_origins, arguments);
    return S_OK;
}

// The menu's shortcuts work while the page has the keyboard: the web view asks first.
HRESULT WebViewHost::handle_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* arguments)
{
    COREWEBVIEW2_KEY_EVENT_KIND kind;
    UINT key = 0;
    if (FAILED(arguments->get_KeyEventKind(&kind)) || FAILED(arguments->get_VirtualKey(&key)))
        return S_OK;
    if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)
        return S_OK;
    auto command = m_backend.accelerator_command(held_modifiers(), key);
    if (!command)
        return S_OK;
    arguments->put_Handled(TRUE);
    // A key held down repeats its key-down (bit 30 of the message's LPARAM: it was down before):
    // the command runs once for each press, and the repeats stay from the page too.
    INT message_lparam = 0;
    if (SUCCEEDED(arguments->get_KeyEventLParam(&message_lparam)) && (static_cast<UINT>(message_lparam) & (1u << 30)))
        return S_OK;
    // Posted: the command may close the window, which the web view must not see from inside
    // its own event.
    PostMessageW(m_handle, WM_COMMAND, MAKEWPARAM(*command, 1), 0);
    return S_OK;
}

void WebViewHost::set_bounds(RECT bounds)
{
    m_bounds = bounds;
    if (m_controller)
        m_controller->put_Bounds(bounds);
}

void WebViewHost::set_visible(bool visible)
{
    m_visible = visible;
    if (m_controller)
        m_controller->put_IsVisible(visible);
}

void WebViewHost::focus()
{
    if (m_controller)
        m_controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebViewHost::window_moved()
{
    if (m_controller)
        m_controller->NotifyParentWindowPositionChanged();
}

void WebViewHost::evaluate_script(std::string const& script)
{
    // Before the first document there is no page to run in.
    if (!m_view || !m_navigated)
        return;
    // The result is not wanted, but the runtime asks for a handler to give it to.
    auto* handler = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(IID_ICoreWebView2ExecuteScriptCompletedHandler,
        [](HRESULT, LPCWSTR) { return S_OK; });
    m_view->ExecuteScript(widen(script).c_str(), handler);
    handler->Release();
}

void WebViewHost::close()
{
    if (!m_window)
        return;
    m_window = nullptr;
    release_web_view();
}

void WebViewHost::release_web_view()
{
    if (m_view_14)
        m_view_14->remove_ServerCertificateErrorDetected(m_certificate_token);
    if (m_view_24)
        m_view_24->remove_NotificationReceived(m_notification_token);
    if (m_view) {
        m_view->remove_WebResourceRequested(m_scheme_token);
        m_view->remove_WebMessageReceived(m_message_token);
        m_view->remove_SourceChanged(m_source_token);
        m_view->remove_ProcessFailed(m_process_token);
        m_view->remove_ContentLoading(m_content_token);
        m_view->remove_PermissionRequested(m_permission_token);
    }
    if (m_controller) {
        m_controller->remove_AcceleratorKeyPressed(m_accelerator_token);
        m_controller->Close();
    }
    m_view_14.reset();
    m_view_24.reset();
    m_view.reset();
    m_controller.reset();
    m_environment.reset();
}

}
