#pragma once

#include "platform/app.h"
#include "platform/core/async_runtime.h"
#include "platform/core/dropped_messages.h"
#include "platform/backend.h"
#include "platform/builder.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
    void fail_start(std::string line);
    // Delivers the exit event and runs the clean-up before exit, once in a run; returns the run's
    // exit code, that of the first end.
    int end_run(int exit_code);

    enum class Phase {
        // Builder::build is initializing the facilities.
        Building,
        // App::run has been called.
        Running,
    };

    Context const context;
    std::unique_ptr<Backend> const backend;
    std::string const invocation_key;
    // Initialization order: the platform's own first, then the program's.
    std::vector<Facility> const builtin_facilities;
    std::vector<Facility> const program_facilities;
    // Held order, as pages see the facilities' scripts: the program's first, then the platform's.
    std::vector<Facility> const all_facilities;
    SetupStep const setup;
    std::vector<std::string> page_scripts;

    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
    MenuEventHandler menu_handler;
    std::vector<TrayIcon> trays;
    RunEventHandler run_handler;
    ExitCause exit_cause { ExitCause::Program };
    // Set once the run's end is done.
    std::optional<int> run_exit_code;
    AsyncRuntime async_runtime;
    DroppedMessages dropped_messages;

    // Read by App::exit on any thread.
    std::atomic<Phase> phase { Phase::Building };
    // Set when App::exit was called while building: the run ends before it starts.
    std::optional<int> ended_before_start;
    // The line that a failed start writes to the standard error stream.
    std::optional<std::string> startup_failure;

    std::mutex cleanup_hooks_lock;
    std::vector<std::function<void()>> cleanup_hooks;
};

}
