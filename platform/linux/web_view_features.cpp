#include "platform/linux/web_view_features.h"
#include "platform/linux/downloads.h"
#include "platform/linux/network_process_recovery.h"
#include "platform/linux/permission_prompts.h"
#include "platform/linux/spell_checking.h"
#include "platform/linux/web_view_find_bar.h"
#include "platform/linux/web_view_zoom.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace velka::platform::linux_backend {

static constexpr char const context_features_key[] = "velka-web-context-features";

namespace {

// Everything installed on one web view; it deletes itself when the web view is destroyed.
class WebViewFeatures {
public:
    WebViewFeatures(GtkWindow* window, GtkBox* layout, WebKitWebView* web_view)
        : m_window(GTK_WINDOW(g_object_ref(window)))
        , m_web_view(web_view)
        , m_layout(layout)
        , m_permission_prompts(web_view)
    {
        // The window sees the keys before the web view and before the menu's accelerators,
        // none of which use these keys.
        g_signal_connect(m_window, "key-press-event", G_CALLBACK(on_key_press), this);
        g_signal_connect(m_web_view, "scroll-event", G_CALLBACK(on_scroll), this);
        g_signal_connect(m_web_view, "destroy", G_CALLBACK(on_destroy), this);
    }

    ~WebViewFeatures()
    {
        g_signal_handlers_disconnect_by_data(m_web_view, this);
        g_signal_handlers_disconnect_by_data(m_window, this);
        g_object_unref(m_window);
    }

    WebViewFeatures(WebViewFeatures const&) = delete;
    WebViewFeatures& operator=(WebViewFeatures const&) = delete;

private:
    static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
    static gboolean on_scroll(GtkWidget*, GdkEventScroll*, gpointer self);
    // The features go while the web view can still be asked to settle what they hold.
    static void on_destroy(GtkWidget*, gpointer self) { delete static_cast<WebViewFeatures*>(self); }

    bool handle_control_key(guint keyval, bool shifted);
    void open_find_bar();
    void zoom_by_wheel(double steps);

    GtkWindow* m_window { nullptr };
    WebKitWebView* m_web_view { nullptr };
    GtkBox* m_layout { nullptr };
    // Built on its first use: most runs never search.
    std::unique_ptr<FindBar> m_find_bar;
    PermissionPrompts m_permission_prompts;
    // Touchpads scroll in fractions of a wheel notch; one zoom step per whole notch.
    double m_wheel_steps { 0 };
};

class WebContextFeatures {
public:
    WebContextFeatures(WebKitWebContext* context, WebViewSetup const& setup)
        : m_network_process_recovery(context, setup.trusted_certificate_file, setup.trusted_certificate_host)
        , m_downloads(context, setup.download_origins)
    {
        m_network_process_recovery.allow_trusted_certificate();
    }

    NetworkProcessRecovery& network_process_recovery() { return m_network_process_recovery; }

private:
    NetworkProcessRecovery m_network_process_recovery;
    Downloads m_downloads;
};

}

bool WebViewFeatures::handle_control_key(guint keyval, bool shifted)
{
    switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
        step_zoom(m_web_view, ZoomDirection::In);
        return true;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
        step_zoom(m_web_view, ZoomDirection::Out);
        return true;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
        reset_zoom(m_web_view);
        return true;
    case GDK_KEY_f:
    case GDK_KEY_F:
        if (shifted)
            return false;
        open_find_bar();
        return true;
    default:
        return false;
    }
}

void WebViewFeatures::open_find_bar()
{
    if (!m_find_bar) {
        m_find_bar = std::make_unique<FindBar>(m_web_view);
        // The web view is packed at the layout's end, so the bar goes above it.
        gtk_box_pack_start(m_layout, m_find_bar->widget(), FALSE, FALSE, 0);
        gtk_widget_show_all(m_find_bar->widget());
    }
    m_find_bar->open();
}

gboolean WebViewFeatures::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self)
{
    guint const modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if ((modifiers & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK)
        return FALSE;
    return static_cast<WebViewFeatures*>(self)->handle_control_key(event->keyval, (modifiers & GDK_SHIFT_MASK) != 0);
}

void WebViewFeatures::zoom_by_wheel(double steps)
{
    m_wheel_steps += steps;
    while (m_wheel_steps >= 1) {
        step_zoom(m_web_view, ZoomDirection::Out);
        m_wheel_steps -= 1;
    }
    while (m_wheel_steps <= -1) {
        step_zoom(m_web_view, ZoomDirection::In);
        m_wheel_steps += 1;
    }
}

gboolean WebViewFeatures::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self)
{
    guint const modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != GDK_CONTROL_MASK)
        return FALSE;
    auto* features = static_cast<WebViewFeatures*>(self);
    switch (event->direction) {
    case GDK_SCROLL_UP:
        features->zoom_by_wheel(-1);
        break;
    case GDK_SCROLL_DOWN:
        features->zoom_by_wheel(1);
        break;
    case GDK_SCROLL_SMOOTH:
        features->zoom_by_wheel(event->delta_y);
        break;
    default:
        break;
    }
    return TRUE;
}

// Test builds can give the page WebKit's fake camera and microphone, so that a prompt's answer
// shows in the page without real devices.
static void enable_mock_capture_for_tests([[maybe_unused]] WebKitSettings* settings)
{
#ifdef VELKA_TEST_HOOKS
    if (char const* mock = std::getenv("VELKA_TEST_MOCK_CAPTURE"); mock && std::strcmp(mock, "1") == 0)
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif
}

void install_web_view_features(GtkWindow* window, GtkBox* layout, WebKitWebView* web_view)
{
    WebKitSettings* settings = webkit_web_view_get_settings(web_view);
    // Voice and video calls need capture and WebRTC; the prompts decide what a page gets.
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, TRUE);
    enable_mock_capture_for_tests(settings);
    enable_spell_checking_on_first_edit(web_view);
    track_user_activation(web_view);
    auto* context = webkit_web_view_get_context(web_view);
    if (auto* features = static_cast<WebContextFeatures*>(g_object_get_data(G_OBJECT(context), context_features_key)))
        features->network_process_recovery().add_web_view(web_view);
    new WebViewFeatures(window, layout, web_view);
}

void install_web_context_features(WebKitWebContext* context, WebViewSetup const& setup)
{
    g_object_set_data_full(G_OBJECT(context), context_features_key, new WebContextFeatures(context, setup),
        [](gpointer features) { delete static_cast<WebContextFeatures*>(features); });
}

}
