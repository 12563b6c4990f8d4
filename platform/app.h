#pragma once

#include "lib/result/result.h"
#include "platform/backend.h"
#include "platform/context.h"
#include "platform/facility.h"
#include "platform/menu.h"
#include "platform/run_event.h"
#include "platform/tray_icon.h"
#include "platform/window.h"
#include "platform/window_attributes.h"

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velka::platform {

class AppState;

using MenuEventHandler = std::function<void(App&, std::string const& id)>;
using RunEventHandler = std::function<void(App&, RunEvent const&)>;

// The application handle: cheap to copy and safe to send to other threads. Operations marked
// "main thread" must be called there; the others post to it when called elsewhere.
class App {
public:
    explicit App(std::shared_ptr<AppState> state);

    Context const& context() const;
    template<typename T>
    T const& program_context() const
    {
        return std::any_cast<T const&>(context().program);
    }
    std::string const& invocation_key() const;
    std::string app_origin() const;
    std::vector<Facility> const& facilities() const;

    // Main thread.
    Window* get_window(std::string_view label) const;
    Result<Window*> create_window(WindowAttributes);
    Result<> set_menu(Menu const&);
    void on_menu_event(MenuEventHandler);
    Result<> add_tray(TrayIcon);
    std::vector<Monitor> monitors() const;
    Result<> open_with_default_handler(std::string const& address, std::optional<std::string> const& program = {});
    // Starts a new run of the program with the arguments of this one; the caller then ends this run.
    Result<> relaunch() const;
    // Starts an installer file with its parameters, the system's way; succeeds once it runs.
    Result<> start_installer(std::string const& file, std::string const& parameters) const;

    // Any thread.
    void run_on_main_thread(std::function<void()> work) const;
    void spawn(std::function<void()> work) const;
    // Ends the event loop; the program then ends through the normal end of run. Called while
    // the application is being built (from a facility's initialization, main thread), it ends
    // the run before it starts: no further facility is initialized, and run() returns the code
    // after the clean-up, with no event loop and no run event.
    void exit(int exit_code = 0) const;
    // Runs the clean-up hooks (the single-instance lock among them). Safe to call twice: each
    // hook runs once.
    void cleanup_before_exit() const;
    void add_cleanup_hook(std::function<void()> hook) const;

    // The operating system's name as update platform keys and pages know it ("linux", "windows").
    std::string os_name() const;
    // The processor architecture this program was built for, as update platform keys name it
    // ("x86_64", "aarch64").
    std::string architecture() const;
    // A per-user folder of this application.
    std::filesystem::path user_folder(UserFolder) const;
    // Services that a session may lack; null when it does.
    DesktopNotifications* notifications() const;
    InstanceChannel* instance_channel() const;
    // Main thread.
    AppBadge* app_badge() const;

    // Runs the event loop with the program's run-event handler; returns the exit code after the
    // exit event and the clean-up. A start that fails (a configured window or the set-up step)
    // writes its one line to the standard error stream and returns 101, with no exit event.
    // This is the program's one way out: nothing of the platform ends the process itself.
    int run(RunEventHandler);

private:
    std::shared_ptr<AppState> m_state;
};

}
