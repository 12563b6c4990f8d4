#include "platform/linux/linux_page_transport.h"
#include "platform/linux/linux_backend.h"

#include <memory>

namespace velka::platform::linux_backend {

// The name under which pages post messages to the host.
static constexpr char const message_handler_name[] = "velka";

LinuxPageTransport::LinuxPageTransport(LinuxBackend& backend, std::string label, WebKitWebView* view)
    : m_backend(backend)
    , m_label(std::move(label))
    , m_content(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view))))
{
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content, message_handler_name, nullptr);
    g_signal_connect(m_content, "script-message-with-reply-received::velka", G_CALLBACK(on_script_message), this);
}

LinuxPageTransport::~LinuxPageTransport()
{
    detach();
}

void LinuxPageTransport::detach()
{
    if (!m_content)
        return;
    g_signal_handlers_disconnect_by_data(m_content, this);
    webkit_user_content_manager_unregister_script_message_handler(m_content, message_handler_name);
    g_object_unref(m_content);
    m_content = nullptr;
}

namespace {

// The web view's reply to one message, held until the host answers or drops it. Dropping it
// unanswered lets the web view answer with undefined, and frees it at once.
class PendingReply {
public:
    PendingReply(LinuxBackend& backend, WebKitScriptMessageReply* reply, JSCContext* context)
        : m_backend(backend)
        , m_reply(webkit_script_message_reply_ref(reply))
        , m_context(JSC_CONTEXT(g_object_ref(context)))
    {
    }

    ~PendingReply()
    {
        if (!m_reply)
            return;
        // The last holder may be a worker thread that dropped an unsettled call.
        auto* reply = m_reply;
        auto* context = m_context;
        auto release = [reply, context] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (m_backend.is_main_thread())
            release();
        else
            m_backend.post(release);
    }

    PendingReply(PendingReply const&) = delete;
    PendingReply& operator=(PendingReply const&) = delete;

    // Main thread.
    void answer(std::string const& framed)
    {
        if (!m_reply)
            return;
        JSCValue* value = jsc_value_new_string(m_context, framed.c_str());
        webkit_script_message_reply_return_value(m_reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(m_reply);
        g_object_unref(m_context);
        m_reply = nullptr;
        m_context = nullptr;
    }

private:
    LinuxBackend& m_backend;
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
};

}

gboolean LinuxPageTransport::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self)
{
    auto* transport = static_cast<LinuxPageTransport*>(self);
    auto* delegate = transport->m_backend.delegate();
    // Returning without a reply of ours lets the web view answer undefined and release the reply.
    if (!delegate || !jsc_value_is_string(value))
        return TRUE;
    gchar* text = jsc_value_to_string(value);
    PageMessage message;
    message.window_label = transport->m_label;
    message.webview_label = transport->m_label;
    message.body = text ? text : "";
    g_free(text);
    auto pending = std::make_shared<PendingReply>(transport->m_backend, reply, jsc_value_get_context(value));
    message.reply = [pending](std::string framed) { pending->answer(framed); };
    delegate->on_page_message(std::move(message));
    return TRUE;
}

}
