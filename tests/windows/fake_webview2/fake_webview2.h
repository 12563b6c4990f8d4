/* What the fake WebView2 loader lets a test see and do. The fake stands in for the WebView2
 * runtime, which does not exist where the tests run: it exports
 * CreateCoreWebView2EnvironmentWithOptions and implements only the interfaces and methods that
 * the backend calls (every other slot of their tables is empty). Completion handlers run at once,
 * inside the call that starts them. One web view at a time: the latest one created. */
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
/* The resource filter added, or an empty text. */
__declspec(dllexport) wchar_t const* fake_webview2_filter(void);
/* The address of every Navigate call, the latest one; empty before the first. */
__declspec(dllexport) wchar_t const* fake_webview2_navigated(void);
/* The web view's document changes to the address (a navigation), firing SourceChanged. */
__declspec(dllexport) void fake_webview2_set_source(wchar_t const* address);
/* A request of the page: fires WebResourceRequested and reads back the response that the host
 * set. Returns 0 when no response was set. body may be null to learn the size. */
__declspec(dllexport) int fake_webview2_request(wchar_t const* uri, wchar_t const* method, int* status,
    wchar_t const** headers, unsigned char* body, unsigned long body_capacity, unsigned long* body_size);
/* A message that the page posts, from a document of the given address. */
__declspec(dllexport) void fake_webview2_post(wchar_t const* source, wchar_t const* text);
/* Texts that the host posted to the page with PostWebMessageAsString, in order. */
__declspec(dllexport) int fake_webview2_posted_count(void);
__declspec(dllexport) wchar_t const* fake_webview2_posted(int index);
/* Scripts that the host ran with ExecuteScript, in order. */
__declspec(dllexport) int fake_webview2_executed_count(void);
__declspec(dllexport) wchar_t const* fake_webview2_executed(int index);
/* A key pressed while the web view has the focus; returns whether the host handled it. */
__declspec(dllexport) int fake_webview2_key_down(unsigned virtual_key);
/* The bounds the controller was last given, and whether it is visible and was closed. */
__declspec(dllexport) RECT fake_webview2_bounds(void);
__declspec(dllexport) int fake_webview2_closed(void);
/* The next environment creation answers as if no runtime were installed. */
__declspec(dllexport) void fake_webview2_lose_runtime(void);

/* Environments created so far (a browser process that ended makes the host create another). */
__declspec(dllexport) int fake_webview2_environments(void);
/* A process of the web view failed; kind is a COREWEBVIEW2_PROCESS_FAILED_KIND. */
__declspec(dllexport) void fake_webview2_fail_process(int kind);
/* The top-level document navigates: the navigation starts, then the new document's content loads. */
__declspec(dllexport) void fake_webview2_start_navigation(void);
__declspec(dllexport) void fake_webview2_load_content(void);
/* The server of the address presented a certificate (PEM) that did not verify; returns the
 * COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION that the host chose (DEFAULT when it chose none). */
__declspec(dllexport) int fake_webview2_certificate_error(wchar_t const* uri, wchar_t const* pem);
/* The engine shows a notification for a document or worker of the origin (NotificationReceived);
 * returns whether the host handled it. The host's reports on it are counted. */
__declspec(dllexport) int fake_webview2_notification(wchar_t const* origin, wchar_t const* title, wchar_t const* body);
__declspec(dllexport) int fake_webview2_notifications_shown(void);
__declspec(dllexport) int fake_webview2_notifications_clicked(void);
/* A document of the address asks for a permission (a COREWEBVIEW2_PERMISSION_KIND); returns the
 * COREWEBVIEW2_PERMISSION_STATE that the host chose (DEFAULT when it chose none). */
__declspec(dllexport) int fake_webview2_permission(wchar_t const* uri, int kind);

#ifdef __cplusplus
}
#endif
