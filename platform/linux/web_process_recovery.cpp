/*
 * Hangs a small record on the web view and connects a termination handler that uses it; each
 * abnormal end is timed, passed to the restart counter, and answered by loading one of two
 * addresses.
 */
#include "platform/linux/web_process_recovery.h"
#include "platform/shared/web_process_restarts.h"

namespace velka::platform::linux_backend {

static constexpr char const recovery_key[] = "velka-web-process-recovery";

namespace {

struct Recovery {
    std::string start_url;
    std::string stopped_url;
    WebProcessRestarts restarts;
};

}

static void on_web_process_terminated(WebKitWebView* web_view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    // An end that the program asked for is no failure.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    auto* recovery = static_cast<Recovery*>(data);
    auto next = recovery->restarts.on_process_ended(WebProcessRestarts::Clock::now());
    // With an empty stopped_url the start address is loaded even when the counter says
    // StoppedPage.
    bool const stop = next == AfterWebProcessEnd::StoppedPage && !recovery->stopped_url.empty();
    webkit_web_view_load_uri(web_view, (stop ? recovery->stopped_url : recovery->start_url).c_str());
}

void recover_from_web_process_ends(WebKitWebView* web_view, std::string start_url, std::string stopped_url)
{
    auto* recovery = new Recovery { std::move(start_url), std::move(stopped_url), {} };
    // The web view owns the record, so the handler's pointer stays valid; a second call on the
    // same view would delete it under the first handler.
    g_object_set_data_full(G_OBJECT(web_view), recovery_key, recovery, [](gpointer data) { delete static_cast<Recovery*>(data); });
    g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), recovery);
}

}
