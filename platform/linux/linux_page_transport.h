#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace velka::platform::linux_backend {

class LinuxBackend;

// Carries the messages that the pages of one web view post to the host (a script message
// handler with reply, window.webkit.messageHandlers.velka; the page's side is page_channel.js)
// to the backend's delegate, with the way back to the page. Only text messages are delivered:
// anything else is answered at once with nothing, before it is converted or copied.
//
// The handler is reachable from every frame of every document, so the web view cannot say who
// sent a message; the platform judges it by the key and origin in its envelope.
class LinuxPageTransport {
public:
    LinuxPageTransport(LinuxBackend&, std::string label, WebKitWebView*);
    ~LinuxPageTransport();
    LinuxPageTransport(LinuxPageTransport const&) = delete;
    LinuxPageTransport& operator=(LinuxPageTransport const&) = delete;

    // Stops delivering; later messages find no handler.
    void detach();

private:
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);

    LinuxBackend& m_backend;
    std::string m_label;
    WebKitUserContentManager* m_content { nullptr };
};

}
