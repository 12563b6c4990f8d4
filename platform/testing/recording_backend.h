#pragma once

#include "platform/backend.h"

#include <deque>
#include <string>
#include <vector>

namespace velka::platform::testing {

// A window that does what it is asked at once and records every request, for tests of the
// program's logic where a real window cannot be observed.
class RecordingWindow final : public Window {
public:
    explicit RecordingWindow(WindowAttributes attributes);

    std::string const& label() const override { return attributes.label; }
    void evaluate_script(std::string const& script) override;

    Result<> unminimize() override;
    Result<> show() override;
    Result<> hide() override;
    Result<> set_focus() override;
    Result<> minimize() override;
    Result<> maximize() override;
    Result<> request_close() override;
    Result<> set_decorations(bool) override;
    Result<> set_fullscreen(bool) override;
    Result<> set_outer_position(PhysicalPosition) override;
    Result<> set_inner_size(PhysicalSize) override;
    void request_attention() override { log.push_back("attention"); }

    Result<bool> is_maximized() const override;
    Result<bool> is_minimized() const override;
    Result<bool> is_visible() const override;
    Result<bool> is_decorated() const override;
    Result<bool> is_fullscreen() const override;
    Result<PhysicalSize> inner_size() const override;
    Result<PhysicalPosition> outer_position() const override;
    Result<double> scale_factor() const override;
    bool can_be_placed() const override { return placeable; }
    std::string current_url() const override { return url; }

    WindowAttributes attributes;
    std::string url;
    bool maximized { false };
    bool minimized { false };
    bool visible { true };
    bool decorated { true };
    bool fullscreen { false };
    bool focused { false };
    PhysicalPosition position;
    PhysicalSize size;
    double scale { 1.0 };
    // False plays a Wayland window, whose place only the compositor knows.
    bool placeable { true };
    // Queries fail while this is set, as a window that is going away may make them.
    bool queries_fail { false };
    // Every request in order: "unminimize", "show", "focus", "script:<text>", ...
    std::vector<std::string> log;
};

// A backend without a display. run() reports ready, runs posted work until quit() and returns.
class RecordingBackend final : public Backend {
public:
    std::string platform_name() const override { return "linux"; }
    // A channel that is never there: calls stay queued in the page.
    std::string page_channel_script() const override { return "function connectChannel(receive) { return undefined; }"; }
    std::string app_origin(std::string const& scheme) const override { return scheme + "://localhost"; }
    std::filesystem::path user_folder(UserFolder, std::string const& app_id) const override;
    std::optional<Image> load_default_icon(std::span<std::uint8_t const>) const override { return default_icon; }

    int run(BackendDelegate&) override;
    void quit(int exit_code) override;
    bool is_main_thread() const override { return true; }
    void post(std::function<void()> work) override { posted.push_back(std::move(work)); }

    Result<std::unique_ptr<Window>> create_window(WindowAttributes const&, WebViewSetup const&) override;
    std::vector<Monitor> monitors() const override { return monitor_list; }
    Result<> set_app_menu(Menu const&) override;
    Result<> add_tray(TrayIcon const&) override;
    Result<> open_with_default_handler(std::string const& address, std::optional<std::string> const& program) override;
    Result<> start_installer(std::string const& file, std::string const& parameters) override;

    DesktopNotifications* notifications() override { return notifications_service; }
    InstanceChannel* instance_channel() override { return instance_channel_service; }
    AppBadge* app_badge() override { return app_badge_service; }

    std::filesystem::path folder_root { "/nonexistent" };
    std::optional<Image> default_icon;
    std::vector<Monitor> monitor_list;
    DesktopNotifications* notifications_service { nullptr };
    InstanceChannel* instance_channel_service { nullptr };
    AppBadge* app_badge_service { nullptr };
    // Set to make the next creation of that kind fail with the given text.
    std::optional<std::string> fail_window_creation;
    std::optional<std::string> fail_menu;
    std::optional<std::string> fail_tray;
    std::optional<std::string> fail_open;
    std::optional<std::string> fail_installer;

    BackendDelegate* delegate { nullptr };
    std::deque<std::function<void()>> posted;
    std::vector<RecordingWindow*> windows;
    std::vector<WebViewSetup> webview_setups;
    std::vector<Menu> menus;
    std::vector<TrayIcon> trays;
    std::vector<std::string> opened;
    // Each started installer: its file and its parameters.
    std::vector<std::pair<std::string, std::string>> installers;
    // Every request to the backend in order: "window:<label>", "menu", "tray:<id>", "open:<address>",
    // "installer:<file>".
    std::vector<std::string> log;
    std::optional<int> exit_code;
};

}
