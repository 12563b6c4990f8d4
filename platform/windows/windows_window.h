#pragma once

#include "platform/backend.h"
#include "platform/window.h"

#include <windows.h>

#include <memory>
#include <optional>

namespace velka::platform::windows_backend {

// Forward declarations are enough: the header holds a reference to one and a shared_ptr to the
// other, and neither needs the complete type.
class WindowsBackend;
class WebViewHost;

// A top-level window whose client area is its web view, with the application menu as its menu
// bar when there is one.
class WindowsWindow final : public Window {
public:
    static Result<std::unique_ptr<WindowsWindow>> create(WindowsBackend&, WindowAttributes const&, WebViewSetup const&);
    ~WindowsWindow() override;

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
    // Defined with the taskbar badge, taskbar_badge.cpp.
    void request_attention() override;

    Result<bool> is_maximized() const override;
    Result<bool> is_minimized() const override;
    Result<bool> is_visible() const override;
    Result<bool> is_decorated() const override;
    Result<bool> is_fullscreen() const override;
    Result<PhysicalSize> inner_size() const override;
    Result<PhysicalPosition> outer_position() const override;
    Result<double> scale_factor() const override;
    std::string current_url() const override;

    HWND handle() const { return m_window; }
    bool has_menu_bar() const { return m_menu_bar != nullptr; }
    // The window takes the menu and destroys it with itself.
    void set_menu_bar(HMENU);
    // A borrowed pointer, null while there is no web view. It does not extend the host's life.
    WebViewHost* web_view() const { return m_web_view.get(); }

    // Static because Win32 calls a window procedure as a plain function, without an object.
    static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);

private:
    WindowsWindow(WindowsBackend&, WindowAttributes const&);
    LRESULT handle_message(UINT, WPARAM, LPARAM);
    void deliver(WindowEvent const&);
    // The outer size for an inner size at the window's present scale, frame and menu bar.
    SIZE outer_size_for(PhysicalSize inner, UINT dpi) const;
    DWORD decorated_style() const;

    // A reference cannot be reseated, so the backend has to outlive the window.
    WindowsBackend& m_backend;
    std::string m_label;
    bool m_resizable { true };
    // Logical units, unlike m_last_size: at a scale of 1.5, 400 here means 600 physical pixels.
    std::optional<LogicalSize> m_min_inner_size;
    std::optional<LogicalSize> m_max_inner_size;
    HWND m_window { nullptr };
    HMENU m_menu_bar { nullptr };
    HICON m_big_icon { nullptr };
    HICON m_small_icon { nullptr };
    std::shared_ptr<WebViewHost> m_web_view;
    bool m_destroyed { false };
    bool m_fullscreen { false };
    // The length is set up front because the Win32 placement calls fail without it.
    WINDOWPLACEMENT m_placement_before_fullscreen { .length = sizeof(WINDOWPLACEMENT) };
    LONG_PTR m_style_before_fullscreen { 0 };
    // Empty means that nothing is recorded yet, which keeps (0, 0) usable as a real position.
    std::optional<PhysicalPosition> m_last_position;
    std::optional<PhysicalSize> m_last_size;
};

}
