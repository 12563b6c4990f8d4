#include "platform/linux/linux_page_transport.h"
#include "platform/linux/linux_backend.h"

namespace velka::platform::linux_backend {

// The name under which pages post messages to the host.
static constexpr char const message_handler_name[] = "velka";

LinuxPageTransport::LinuxPageTransport(LinuxBackend& backend, std::string label, WebKitWebView* view)
    : m_backend(backend)
    , m_label(std::move(label))
    , m_view(view)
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

gboolean LinuxPageTransport::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self)
{
    auto* transport = static_cast<LinuxPageTransport*>(self);
    auto* delegate = transport->m_backend.delegate();
    if (!delegate)
        return FALSE;
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    PageMessage message;
    message.window_label = transport->m_label;
    message.webview_label = transport->m_label;
    if (char const* uri = webkit_web_view_get_uri(transport->m_view))
        message.page_url = uri;
    message.body = text ? text : "";
    g_free(text);
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    webkit_script_message_reply_ref(reply);
    message.reply = [reply, context](std::string answer) mutable {
        if (!reply)
            return;
        JSCValue* result = jsc_value_new_string(context, answer.c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
        reply = nullptr;
    };
    delegate->on_page_message(std::move(message));
    return TRUE;
}

}
