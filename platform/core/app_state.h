#pragma once

#include "platform/app.h"
#include "platform/core/async_runtime.h"
#include "platform/backend.h"
#include "platform/builder.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velka::platform {

// The shared state behind every App handle. Everything but the clean-up hooks and the async
// runtime is touched on the main thread only.
class AppState final : public BackendDelegate, public std::enable_shared_from_this<AppState> {
public:
    AppState(Context, std::unique_ptr<Backend>, std::string invocation_key, std::vector<Facility> builtin,
        std::vector<Facility> program, SetupStep);

    App handle() { return App(shared_from_this()); }

    void on_ready() override;
    void on_window_event(std::string const& label, WindowEvent const&) override;
    void on_menu_event(std::string const& id) override;
    void on_tray_event(std::string const& tray_id, TrayEvent const&) override;
    void on_page_message(PageMessage) override;
    void on_session_end() override;
    bool on_web_notification(WebNotification) override;

    void deliver_run_event(RunEvent const&);

    Context const context;
    std::unique_ptr<Backend> const backend;
    std::string const invocation_key;
    // Initialization order: the shell's own first, then the program's.
    std::vector<Facility> const builtin_facilities;
    std::vector<Facility> const program_facilities;
    // Held order, as pages see the facilities' scripts: the program's first, then the shell's.
    std::vector<Facility> const all_facilities;
    SetupStep const setup;
    std::vector<std::string> page_scripts;

    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
    MenuEventHandler menu_handler;
    std::vector<TrayIcon> trays;
    RunEventHandler run_handler;
    ExitCause exit_cause { ExitCause::Program };
    AsyncRuntime async_runtime;

    std::mutex cleanup_hooks_lock;
    std::vector<std::function<void()>> cleanup_hooks;
};

}
