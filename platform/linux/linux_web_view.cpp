/*
 * Creates a WebKitWebView with its start scripts and settings in place before anything is loaded,
 * and ties it to the transport that carries its page messages. The view must exist first, because
 * the transport takes the content manager from it.
 */
#include "platform/linux/linux_web_view.h"

namespace velka::platform::linux_backend {

static void add_user_scripts(WebKitUserContentManager* manager, std::vector<std::string> const& scripts)
{
    for (auto const& source : scripts) {
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
}

static WebKitWebView* new_web_view(WebKitWebContext* context, WebViewSetup const& setup)
{
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    add_user_scripts(content, setup.init_scripts);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    // A new widget's reference is floating; sinking it gives this object a reference of its own,
    // which the destructor releases.
    g_object_ref_sink(view);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return view;
}

LinuxWebView::LinuxWebView(LinuxBackend& backend, std::string const& label, WebKitWebContext* context, WebViewSetup const& setup)
    : m_view(new_web_view(context, setup))
    , m_transport(backend, label, m_view)
{
}

LinuxWebView::~LinuxWebView()
{
    // Message delivery stops before the view is released. The transport's own destructor detaches
    // again and finds nothing left to do.
    m_transport.detach();
    g_object_unref(m_view);
}

void LinuxWebView::load(std::string const& url)
{
    webkit_web_view_load_uri(m_view, url.c_str());
}

void LinuxWebView::evaluate_script(std::string const& script)
{
    // The length -1 means that the text ends at its null byte.
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::string LinuxWebView::current_url() const
{
    char const* uri = webkit_web_view_get_uri(m_view);
    return uri ? uri : "";
}

}
