#pragma once

#include "platform/backend.h"
#include "platform/linux/linux_page_transport.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace velka::platform::linux_backend {

class LinuxBackend;

// The web view of one window: its per-document scripts, its settings and the transport of its
// page messages. It holds a reference to the WebKitWebView, so the view outlives the window's
// widgets for as long as this object does.
class LinuxWebView {
public:
    LinuxWebView(LinuxBackend&, std::string const& label, WebKitWebContext*, WebViewSetup const&);
    ~LinuxWebView();
    LinuxWebView(LinuxWebView const&) = delete;
    LinuxWebView& operator=(LinuxWebView const&) = delete;

    WebKitWebView* view() const { return m_view; }
    GtkWidget* widget() const { return GTK_WIDGET(m_view); }

    void load(std::string const& url);
    void evaluate_script(std::string const& script);
    // The address of the top-level document as the web view reports it; during a load this is
    // already the requested address.
    std::string current_url() const;

private:
    WebKitWebView* m_view { nullptr };
    LinuxPageTransport m_transport;
};

}
