/* What the fake WebView2 loader lets a test see and do. The fake stands in for the WebView2
 * runtime, which does not exist where the tests run: it exports
 * CreateCoreWebView2EnvironmentWithOptions and implements only the interfaces and methods that
 * the backend calls (every other slot of their tables is empty). One web view at a time: the
 * latest one created.
 *
 * It behaves as the SDK's documentation (the doc comments of WebView2.idl, 1.0.2903.40) says the
 * runtime does, each rule below with the comment it models:
 * - Completion handlers run later, from the creating thread's message loop, never inside the call
 *   that started them ("The WebView2 environment and all other WebView2 objects are single
 *   threaded"; every *CompletedHandler "Provides the completion status and result of the
 *   corresponding asynchronous method").
 * - Navigate raises NavigationStarting, SourceChanged, ContentLoading, DOMContentLoaded and
 *   NavigationCompleted, each from the loop, in that order (ContentLoading: "This operation
 *   follows the NavigationStarting and SourceChanged events and precedes the HistoryChanged and
 *   NavigationCompleted events"). A navigation that fails or turns into a download raises
 *   NavigationStarting and a failed NavigationCompleted only: the old document stays.
 * - WebResourceRequested is raised only for requests that an added filter matches, the URI
 *   compared as a wildcard without its fragment ("* matches zero or more characters and a ?
 *   matches exactly one character"). A filter of AddWebResourceRequestedFilter matches the main
 *   frame's requests only (the SDK's "deprecated and does not behave as expected for iframes"); a
 *   filter of AddWebResourceRequestedFilterWithRequestSourceKinds (ICoreWebView2_22) matches the
 *   source kinds it names: DOCUMENT for the main frame and its iframes, SHARED_WORKER,
 *   SERVICE_WORKER.
 * - Messages that a frame posts raise the frame's WebMessageReceived, not the view's (the
 *   view's event is the top-level document's); for a message that is not a string
 *   TryGetWebMessageAsString fails with E_INVALIDARG, as its comment says.
 * - The runtime has a version, the newest ICoreWebView2_N that it implements; QueryInterface for a
 *   newer one fails with E_NOINTERFACE, the way the SDK's comments have a
 *   program learn which features the installed runtime has.
 * - Environment and controller creation can fail, asynchronously, with the documented HRESULTs
 *   (E_ACCESSDENIED for a user data folder that cannot be written, HRESULT_FROM_WIN32(
 *   ERROR_INVALID_STATE) for a folder in use with other options, E_FAIL; CreateCoreWebView2Controller:
 *   "The app should retry CreateCoreWebView2Controller upon failure, unless the error code is
 *   HRESULT_FROM_WIN32(ERROR_INVALID_STATE)").
 * - Reference counts are real: every object handed out (out parameters, QueryInterface) carries a
 *   reference that its receiver must release once; fake_webview2_reference_faults names the
 *   objects released too often or never.
 * - Calls from a thread other than the one that created the environment fail with
 *   RPC_E_WRONG_THREAD (the objects are single threaded, above).
 * - AcceleratorKeyPressed reports key-down, key-up, system keys and auto-repeat, with the window
 *   message's LPARAM in KeyEventLParam (bit 30 set on a repeat, as WM_KEYDOWN's "previous key
 *   state") and PhysicalKeyStatus ("WasKeyDown").
 * - MoveFocus, put_IsVisible, put_Bounds, put_DefaultBackgroundColor and
 *   NotifyParentWindowPositionChanged ("needed for accessibility and certain dialogs in WebView to
 *   work correctly") are recorded for tests to read. */
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The folder the environment was created with. */
__declspec(dllexport) wchar_t const* fake_webview2_user_data_folder(void);
/* Scripts added with AddScriptToExecuteOnDocumentCreated, in order. */
__declspec(dllexport) int fake_webview2_script_count(void);
__declspec(dllexport) wchar_t const* fake_webview2_script(int index);
/* The resource filter added last, or an empty text; the source kinds it was added with (a
 * COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS), or NONE for the call without them. */
__declspec(dllexport) wchar_t const* fake_webview2_filter(void);
__declspec(dllexport) unsigned fake_webview2_filter_kinds(void);
/* The address of every Navigate call, the latest one; empty before the first. */
__declspec(dllexport) wchar_t const* fake_webview2_navigated(void);
/* The web view's document changes its address without a new document (a fragment, the history
 * API), firing SourceChanged. */
__declspec(dllexport) void fake_webview2_set_source(wchar_t const* address);

/* Where a request comes from. */
enum fake_webview2_request_source {
    FAKE_WEBVIEW2_FROM_PAGE,
    FAKE_WEBVIEW2_FROM_FRAME,
    FAKE_WEBVIEW2_FROM_SHARED_WORKER,
    FAKE_WEBVIEW2_FROM_SERVICE_WORKER,
};
/* A request of the page: fires WebResourceRequested when a filter matches it and reads back the
 * response that the host set. Returns -1 when no filter matched (the request would go to the
 * network), 0 when the host set no response, 1 with one. body may be null to learn the size. */
__declspec(dllexport) int fake_webview2_request(wchar_t const* uri, wchar_t const* method, int* status,
    wchar_t const** headers, unsigned char* body, unsigned long body_capacity, unsigned long* body_size);
__declspec(dllexport) int fake_webview2_request_from(int source, wchar_t const* uri);
/* A message that the page posts, from a document of the given address; from a frame; a message
 * that is not a string (JSON). */
__declspec(dllexport) void fake_webview2_post(wchar_t const* source, wchar_t const* text);
__declspec(dllexport) void fake_webview2_post_from_frame(wchar_t const* source, wchar_t const* text);
__declspec(dllexport) void fake_webview2_post_json(wchar_t const* source, wchar_t const* json);
/* Texts that the host posted to the page with PostWebMessageAsString, in order. */
__declspec(dllexport) int fake_webview2_posted_count(void);
__declspec(dllexport) wchar_t const* fake_webview2_posted(int index);
/* Scripts that the host ran with ExecuteScript, in order, and those run without a handler. */
__declspec(dllexport) int fake_webview2_executed_count(void);
__declspec(dllexport) wchar_t const* fake_webview2_executed(int index);
__declspec(dllexport) int fake_webview2_executed_without_handler(void);
/* A key event while the web view has the focus (kind: a COREWEBVIEW2_KEY_EVENT_KIND; repeat: the
 * key was already down); returns whether the host handled it. */
__declspec(dllexport) int fake_webview2_key(int kind, unsigned virtual_key, int repeat);
__declspec(dllexport) int fake_webview2_key_down(unsigned virtual_key);
/* What the controller was last given, and how often it was told things. */
__declspec(dllexport) RECT fake_webview2_bounds(void);
__declspec(dllexport) int fake_webview2_visible(void);
__declspec(dllexport) int fake_webview2_focus_moves(void);
__declspec(dllexport) int fake_webview2_position_notices(void);
/* The default background colour as 0xAARRGGBB; 0xFFFFFFFF (the runtime's white) until set. */
__declspec(dllexport) unsigned fake_webview2_background(void);
__declspec(dllexport) int fake_webview2_closed(void);
/* The next environment creation answers at once as if no runtime were installed. */
__declspec(dllexport) void fake_webview2_lose_runtime(void);
/* The newest ICoreWebView2_N of the runtime (24 unless set; 1 is the first interface alone). */
__declspec(dllexport) void fake_webview2_set_version(int newest);
/* The next count environment or controller creations complete with the HRESULT. */
__declspec(dllexport) void fake_webview2_fail_environments(int count, HRESULT result);
__declspec(dllexport) void fake_webview2_fail_controllers(int count, HRESULT result);
/* Runs the completions and events due now, as the loop would; for a test that has no loop running. */
__declspec(dllexport) void fake_webview2_settle(void);
/* The objects released too often or never (at the time of the call), one a line; empty when none. */
__declspec(dllexport) wchar_t const* fake_webview2_reference_faults(void);
/* Whether a call of the view from another thread than the creating one was refused. */
__declspec(dllexport) int fake_webview2_call_from_thread(void);

/* Environments and controllers created so far (a browser process that ended, or a failed
 * creation, makes the host create another). */
__declspec(dllexport) int fake_webview2_environments(void);
__declspec(dllexport) int fake_webview2_controllers(void);
__declspec(dllexport) int fake_webview2_failed_controllers(void);
/* A process of the web view failed; kind is a COREWEBVIEW2_PROCESS_FAILED_KIND. */
__declspec(dllexport) void fake_webview2_fail_process(int kind);
/* The top-level document navigates, step by step, as a link or a script of the page makes it:
 * the navigation starts; the new document's content loads (ContentLoading); the navigation
 * completes, successfully or not (a failure or a download: without ContentLoading before it, the
 * old document stays). */
__declspec(dllexport) void fake_webview2_start_navigation(void);
__declspec(dllexport) void fake_webview2_load_content(void);
__declspec(dllexport) void fake_webview2_complete_navigation(int success);
/* The server of the address presented a certificate (PEM) that did not verify; returns the
 * COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION that the host chose (DEFAULT when it chose none). */
__declspec(dllexport) int fake_webview2_certificate_error(wchar_t const* uri, wchar_t const* pem);
/* The engine shows a notification for a document of the origin (NotificationReceived, raised for
 * non-persistent notifications only); returns whether the host handled it. The host's reports on
 * it are counted. */
__declspec(dllexport) int fake_webview2_notification(wchar_t const* origin, wchar_t const* title, wchar_t const* body);
__declspec(dllexport) int fake_webview2_notifications_shown(void);
__declspec(dllexport) int fake_webview2_notifications_clicked(void);
/* A document of the address asks for a permission (a COREWEBVIEW2_PERMISSION_KIND); returns the
 * COREWEBVIEW2_PERMISSION_STATE that the host chose (DEFAULT when it chose none). */
__declspec(dllexport) int fake_webview2_permission(wchar_t const* uri, int kind);
/* The window the controller was created in. */
__declspec(dllexport) HWND fake_webview2_parent(void);

#ifdef __cplusplus
}
#endif
