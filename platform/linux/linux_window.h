#pragma once

#include "platform/backend.h"
#include "platform/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

namespace velka::platform::linux_backend {

class LinuxBackend;
class LinuxWebView;

// A GtkWindow holding a vertical box: the menu bar (when the application has one) above the
// web view (linux_web_view.h).
class LinuxWindow final : public Window {
public:
    LinuxWindow(LinuxBackend&, WindowAttributes const&, WebKitWebContext*, WebViewSetup const&);
    ~LinuxWindow() override;

    std::string const& label() const override { return m_label; }
    void evaluate_script(std::string const& script) override;

    Result<> unminimize() override;
    Result<> show() override;
    Result<> hide() override;
    Result<> set_focus() override;
    Result<> minimize() override;
    Result<> maximize() override;
    Result<> request_close() override;
    Result<> set_decorations(bool decorated) override;
    Result<> set_fullscreen(bool fullscreen) override;
    Result<> set_outer_position(PhysicalPosition) override;
    Result<> set_inner_size(PhysicalSize) override;
    void request_attention() override;

    Result<bool> is_maximized() const override;
    Result<bool> is_minimized() const override;
    Result<bool> is_visible() const override;
    Result<bool> is_decorated() const override;
    Result<bool> is_fullscreen() const override;
    Result<PhysicalSize> inner_size() const override;
    Result<PhysicalPosition> outer_position() const override;
    Result<double> scale_factor() const override;
    bool can_be_placed() const override;
    std::string current_url() const override;

    // Hands out the pointer without adding a reference, so callers must not unref it.
    GtkWindow* gtk_window() const { return m_window; }
    WebKitWebView* web_view() const;
    // The slot above the web view; the menu bar goes there.
    GtkBox* layout() const { return m_layout; }
    bool has_menu_bar() const { return m_has_menu_bar; }
    void set_has_menu_bar() { m_has_menu_bar = true; }

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean deliver_settled_geometry(gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static void on_active_changed(GObject*, GParamSpec*, gpointer self);
    // Brings the window forward for a click on a notification, with the focus that the
    // desktop grants the click.
    void present_for_click(std::optional<std::string> const& activation_token);

    void deliver(WindowEvent const&);
    int scale() const;

    LinuxBackend& m_backend;
    std::string m_label;
    GtkWindow* m_window { nullptr };
    GtkBox* m_layout { nullptr };
    std::unique_ptr<LinuxWebView> m_web_view;
    bool m_has_menu_bar { false };
    bool m_destroyed { false };
    GdkWindowState m_state { GdkWindowState(0) };
    // Whether the window manager has placed the window yet (deliver_settled_geometry).
    bool m_placed { false };
    PhysicalPosition m_last_position { INT32_MIN, INT32_MIN };
    PhysicalSize m_last_size;
    PhysicalPosition m_pending_position;
    PhysicalSize m_pending_size;
    guint m_geometry_timer { 0 };
    // Watches for the activation that ends an urgency hint; connected on the first request.
    gulong m_active_handler { 0 };
};

}
