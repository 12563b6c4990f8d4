#include "platform/app.h"
#include "platform/core/app_state.h"
#include "platform/core/builtin_facilities.h"
#include "platform/core/page_router.h"
#include "platform/core/page_scripts.h"
#include "platform/start_failure.h"

#include <cstdio>
#include <utility>

namespace velka::platform {

static std::vector<Facility> concatenate(std::vector<Facility> const& first, std::vector<Facility> const& second)
{
    std::vector<Facility> all = first;
    all.insert(all.end(), second.begin(), second.end());
    return all;
}

// The combined list is built from the two members, since the parameters have been moved from by
// then. Members are initialized in the order the class declares them, so all_facilities must stay
// declared after both lists.
AppState::AppState(Context context_, std::unique_ptr<Backend> backend_, std::string invocation_key_,
    std::vector<Facility> builtin, std::vector<Facility> program, SetupStep setup_)
    : context(std::move(context_))
    , backend(std::move(backend_))
    , invocation_key(std::move(invocation_key_))
    , builtin_facilities(std::move(builtin))
    , program_facilities(std::move(program))
    , all_facilities(concatenate(program_facilities, builtin_facilities))
    , setup(std::move(setup_))
{
}

// A failed start ends the event loop; App::run then reports it and returns its status.
void AppState::fail_start(std::string line)
{
    startup_failure = std::move(line);
    backend->quit(start_failure_status);
}

// The configured windows exist before the Ready event and the set-up step, so both can look them
// up by label. The first failure stops the sequence: later windows are not created, and the set-up
// step does not run.
void AppState::on_ready()
{
    App app = handle();
    for (auto const& attributes : context.windows) {
        if (auto created = app.create_window(attributes); !created) {
            fail_start("Failed to setup app: " + created.error().message);
            return;
        }
    }
    deliver_run_event(RunEvent { RunEventKind::Ready, {} });
    if (setup) {
        if (auto result = setup(app); !result) {
            fail_start("Failed to setup app: error encountered during setup hook: " + result.error().message);
            return;
        }
    }
}

void AppState::on_window_event(std::string const& label, WindowEvent const& event)
{
    // An event for a label that is not registered is ignored.
    auto it = windows.find(label);
    if (it == windows.end())
        return;
    App app = handle();
    Window& window = *it->second;
    // Facilities hear of the event while the window is still registered, so even for
    // WindowDestroyed they get a live Window.
    for (auto const& facility : all_facilities) {
        if (facility.on_window_event)
            facility.on_window_event(app, window, event);
    }
    if (std::holds_alternative<WindowDestroyed>(event)) {
        // This destroys the Window object, so the reference above must not be used past this
        // point.
        windows.erase(it);
        // Checked after the facilities have run: if one opened another window in answer to the
        // last one's end, the map is not empty and the run goes on.
        if (windows.empty()) {
            // Nothing prevents the exit that the last window's end asks for.
            deliver_run_event(RunEvent { RunEventKind::ExitRequested, {} });
            backend->quit(0);
        }
    }
}

void AppState::on_menu_event(std::string const& id)
{
    if (!menu_handler)
        return;
    App app = handle();
    menu_handler(app, id);
}

void AppState::on_tray_event(std::string const& tray_id, TrayEvent const& event)
{
    App app = handle();
    for (auto const& tray : trays) {
        if (tray.id == tray_id && tray.on_event)
            tray.on_event(app, event);
    }
}

void AppState::on_page_message(PageMessage message)
{
    App app = handle();
    route_page_message(app, std::move(message), dropped_messages);
}

// Like the quit item: the loop ends, and the exit event says why. The end is done here, before
// the backend answers the system, which may end the process at any moment afterwards.
void AppState::on_session_end()
{
    if (run_exit_code)
        return;
    // Must be set before end_run, which copies the cause into the exit event.
    exit_cause = ExitCause::SessionEnd;
    backend->quit(0);
    end_run(0);
}

int AppState::end_run(int exit_code)
{
    // The code is stored before the event goes out, so an end that arrives from inside a handler
    // or hook does not deliver it twice. After a session end has stored 0, the later call from
    // App::run also returns 0, whatever the loop returned.
    if (!run_exit_code) {
        run_exit_code = exit_code;
        deliver_run_event(RunEvent { RunEventKind::Exit, exit_code, exit_cause });
        handle().cleanup_before_exit();
    }
    return *run_exit_code;
}

// Offers the notification to the facilities in held order, the program's first, and stops at the
// first that takes it. False means that none did.
bool AppState::on_web_notification(WebNotification notification)
{
    App app = handle();
    for (auto const& facility : all_facilities) {
        if (facility.on_web_notification && facility.on_web_notification(app, notification))
            return true;
    }
    return false;
}

void AppState::deliver_run_event(RunEvent const& event)
{
    App app = handle();
    for (auto const& facility : all_facilities) {
        if (facility.on_run_event)
            facility.on_run_event(app, event);
    }
    // The program's run handler comes last, after the facilities have dealt with the event.
    if (run_handler)
        run_handler(app, event);
}

App::App(std::shared_ptr<AppState> state)
    : m_state(std::move(state))
{
}

Context const& App::context() const { return m_state->context; }
std::string const& App::invocation_key() const { return m_state->invocation_key; }
std::string App::app_origin() const { return m_state->backend->app_origin(m_state->context.app_scheme); }
std::vector<Facility> const& App::facilities() const { return m_state->all_facilities; }
std::string App::os_name() const { return m_state->backend->platform_name(); }

std::filesystem::path App::user_folder(UserFolder folder) const
{
    return m_state->backend->user_folder(folder, m_state->context.app_id);
}

DesktopNotifications* App::notifications() const { return m_state->backend->notifications(); }
AppBadge* App::app_badge() const { return m_state->backend->app_badge(); }

InstanceChannel* App::instance_channel() const { return m_state->backend->instance_channel(); }

Result<> App::relaunch() const { return m_state->backend->relaunch(); }

Result<> App::start_installer(std::string const& file, std::string const& parameters) const
{
    return m_state->backend->start_installer(file, parameters);
}

// The window map keeps ownership; the pointer is valid until the window's destroyed event has been
// handled. Null means that no window has this label.
Window* App::get_window(std::string_view label) const
{
    auto it = m_state->windows.find(label);
    return it == m_state->windows.end() ? nullptr : it->second.get();
}

Result<Window*> App::create_window(WindowAttributes attributes)
{
    if (m_state->windows.contains(attributes.label))
        return failure("a window with the label `" + attributes.label + "` already exists");
    auto const& context = m_state->context;
    WebViewSetup setup {
        .app_scheme = context.app_scheme,
        .scheme_handler = context.scheme_handler,
        .init_scripts = window_page_scripts(m_state->page_scripts, attributes.label, attributes.label),
        .data_directory = m_state->backend->user_folder(UserFolder::LocalData, context.app_id),
        .cache_directory = m_state->backend->user_folder(UserFolder::Cache, context.app_id),
        .trusted_certificate_file = context.trusted_certificate_file,
        .trusted_certificate_host = context.trusted_certificate_host,
        .notification_origins = context.notification_origins,
        .download_origins = context.download_origins,
    };
    if (attributes.url.find("://") == std::string::npos)
        attributes.url = app_origin() + "/" + attributes.url;
    if (!attributes.stopped_url.empty() && attributes.stopped_url.find("://") == std::string::npos)
        attributes.stopped_url = app_origin() + "/" + attributes.stopped_url;
    // The window is made hidden and shown only once the facilities have set it up: a window
    // state restored after the window is on screen is one the system may refuse (a Wayland
    // compositor ends the connection when a shown surface is maximized late) or apply over the
    // normal size it should keep.
    bool const show = std::exchange(attributes.visible, false);
    bool const focus = std::exchange(attributes.focused, false);
    auto window = TRY(m_state->backend->create_window(attributes, setup));
    Window* created = window.get();
    m_state->windows.emplace(attributes.label, std::move(window));
    for (auto const& facility : m_state->all_facilities) {
        if (facility.on_window_created)
            facility.on_window_created(*this, *created);
    }
    // The window state facility shows and focuses a window it restores; any other is shown
    // here. A window that the system does not show or focus stays as the facilities left it.
    if (show && !created->is_visible().value_or(false)) {
        (void)created->show();
        if (focus)
            (void)created->set_focus();
    }
    return created;
}

Result<> App::set_menu(Menu const& menu) { return m_state->backend->set_app_menu(menu); }

void App::on_menu_event(MenuEventHandler handler) { m_state->menu_handler = std::move(handler); }

Result<> App::add_tray(TrayIcon tray)
{
    // The backend goes first, so a tray that it refuses is not kept. The stored copy holds the
    // handler that on_tray_event calls.
    TRY(m_state->backend->add_tray(tray));
    m_state->trays.push_back(std::move(tray));
    return {};
}

std::vector<Monitor> App::monitors() const { return m_state->backend->monitors(); }

Result<> App::open_with_default_handler(std::string const& address, std::optional<std::string> const& program)
{
    return m_state->backend->open_with_default_handler(address, program);
}

// On the main thread the work is done before this returns; from another thread it is handed to the
// backend, and the caller must not count on it being done.
void App::run_on_main_thread(std::function<void()> work) const
{
    if (m_state->backend->is_main_thread()) {
        work();
        return;
    }
    m_state->backend->post(std::move(work));
}

void App::spawn(std::function<void()> work) const { m_state->async_runtime.spawn(std::move(work)); }

void App::exit(int exit_code) const
{
    // There is no loop to quit while building, so the code is only noted: build then skips the
    // remaining facilities, and run returns the code without starting the backend. If this is
    // called twice, the later code counts.
    if (m_state->phase == AppState::Phase::Building) {
        m_state->ended_before_start = exit_code;
        return;
    }
    // The work holds the state itself and not this handle, which may be gone when the work runs.
    auto state = m_state;
    run_on_main_thread([state, exit_code] { state->backend->quit(exit_code); });
}

void App::add_cleanup_hook(std::function<void()> hook) const
{
    std::scoped_lock guard(m_state->cleanup_hooks_lock);
    m_state->cleanup_hooks.push_back(std::move(hook));
}

void App::cleanup_before_exit() const
{
    std::vector<std::function<void()>> hooks;
    {
        std::scoped_lock guard(m_state->cleanup_hooks_lock);
        // The hooks are taken out under the lock but run outside it, so a hook may add another
        // without a deadlock. Emptying the list also means that a second call does not repeat
        // them. A hook added meanwhile waits for a later call.
        hooks.swap(m_state->cleanup_hooks);
    }
    for (auto& hook : hooks)
        hook();
}

int App::run(RunEventHandler handler)
{
    if (m_state->ended_before_start) {
        cleanup_before_exit();
        return *m_state->ended_before_start;
    }
    m_state->phase = AppState::Phase::Running;
    m_state->run_handler = std::move(handler);
    int exit_code = m_state->backend->run(*m_state);
    if (m_state->startup_failure) {
        cleanup_before_exit();
        std::fprintf(stderr, "%s\n", m_state->startup_failure->c_str());
        std::fflush(stderr);
        return start_failure_status;
    }
    return m_state->end_run(exit_code);
}

Builder::Builder(std::string invocation_key)
    : m_invocation_key(std::move(invocation_key))
{
}

Builder& Builder::add_facility(Facility facility)
{
    m_facilities.push_back(std::move(facility));
    return *this;
}

Builder& Builder::set_setup(SetupStep setup)
{
    m_setup = std::move(setup);
    return *this;
}

Result<App> Builder::build(Context context, std::unique_ptr<Backend> backend) &&
{
    auto state = std::make_shared<AppState>(std::move(context), std::move(backend), std::move(m_invocation_key),
        builtin_facilities(), std::move(m_facilities), std::move(m_setup));
    App app = state->handle();
    // Composed before the facilities are initialized, since create_window reads these scripts and
    // a facility may open a window from its initialize.
    state->page_scripts = compose_page_scripts(app, state->backend->page_channel_script());
    for (auto const* list : { &state->builtin_facilities, &state->program_facilities }) {
        for (auto const& facility : *list) {
            // Tested before each facility, so an exit asked for by one keeps the next from
            // starting. The App is still returned as a success, and run delivers the code.
            if (state->ended_before_start)
                return app;
            if (facility.initialize)
                TRY(facility.initialize(app));
        }
    }
    return app;
}

}
