/*
 * Stands in for native windows and the event loop: requests are written to a log first, and those
 * that change state then set plain fields, which queries and tests read. Backend requests that can
 * be made to fail go through fail_once after logging, so a failed attempt shows in the log but not
 * in the recorded menus, trays or windows. The loop works through the posted queue on the calling
 * thread.
 */
#include "platform/testing/recording_backend.h"

namespace velka::platform::testing {

// The members after attributes read the member, not the moved-from parameter, which works because
// attributes is declared first. The logical size is taken over as physical, in line with the
// starting scale of 1.0. The focused attribute is not applied: focused stays false until
// set_focus().
RecordingWindow::RecordingWindow(WindowAttributes attributes_)
    : attributes(std::move(attributes_))
    , url(attributes.url)
    , maximized(attributes.maximized)
    , visible(attributes.visible)
    , decorated(attributes.decorations)
    , fullscreen(attributes.fullscreen)
    , size { static_cast<std::uint32_t>(attributes.inner_size.width), static_cast<std::uint32_t>(attributes.inner_size.height) }
{
}

void RecordingWindow::evaluate_script(std::string const& script) { log.push_back("script:" + script); }

Result<> RecordingWindow::unminimize()
{
    log.push_back("unminimize");
    minimized = false;
    return {};
}

Result<> RecordingWindow::show()
{
    log.push_back("show");
    visible = true;
    return {};
}

Result<> RecordingWindow::hide()
{
    log.push_back("hide");
    visible = false;
    return {};
}

Result<> RecordingWindow::set_focus()
{
    log.push_back("focus");
    // Succeeds even when the window cannot take the focus: on a hidden or minimized window focused
    // becomes false, so show() and unminimize() have to come first.
    focused = visible && !minimized;
    return {};
}

Result<> RecordingWindow::minimize()
{
    log.push_back("minimize");
    minimized = true;
    return {};
}

Result<> RecordingWindow::maximize()
{
    log.push_back("maximize");
    maximized = true;
    return {};
}

// Only logged: no event is sent to a delegate and the window's state stays the same.
Result<> RecordingWindow::request_close()
{
    log.push_back("close");
    return {};
}

Result<> RecordingWindow::set_decorations(bool value)
{
    log.push_back(value ? "decorations:on" : "decorations:off");
    decorated = value;
    return {};
}

Result<> RecordingWindow::set_fullscreen(bool value)
{
    log.push_back(value ? "fullscreen:on" : "fullscreen:off");
    fullscreen = value;
    return {};
}

Result<> RecordingWindow::set_outer_position(PhysicalPosition value)
{
    log.push_back("position:" + std::to_string(value.x) + "," + std::to_string(value.y));
    position = value;
    return {};
}

Result<> RecordingWindow::set_inner_size(PhysicalSize value)
{
    log.push_back("size:" + std::to_string(value.width) + "x" + std::to_string(value.height));
    size = value;
    return {};
}

// Unlike fail_once, this does not clear the flag, so queries go on failing until the test resets
// it.
template<typename T>
static Result<T> queried(bool fails, T value)
{
    if (fails)
        return failure("the window is gone");
    return value;
}

Result<bool> RecordingWindow::is_maximized() const { return queried(queries_fail, maximized); }
Result<bool> RecordingWindow::is_minimized() const { return queried(queries_fail, minimized); }
Result<bool> RecordingWindow::is_visible() const { return queried(queries_fail, visible); }
Result<bool> RecordingWindow::is_decorated() const { return queried(queries_fail, decorated); }
Result<bool> RecordingWindow::is_fullscreen() const { return queried(queries_fail, fullscreen); }
Result<PhysicalSize> RecordingWindow::inner_size() const { return queried(queries_fail, size); }
Result<PhysicalPosition> RecordingWindow::outer_position() const { return queried(queries_fail, position); }
Result<double> RecordingWindow::scale_factor() const { return queried(queries_fail, scale); }

// An app_id that is itself an absolute path would replace the root, as the path operator / does.
std::filesystem::path RecordingBackend::user_folder(UserFolder folder, std::string const& app_id) const
{
    switch (folder) {
    case UserFolder::LocalData:
        return folder_root / "data" / app_id;
    case UserFolder::Cache:
        return folder_root / "cache" / app_id;
    case UserFolder::State:
        return folder_root / "state" / app_id;
    }
    return {};
}

int RecordingBackend::run(BackendDelegate& backend_delegate)
{
    delegate = &backend_delegate;
    // Runs before any posted work and may post some; if it calls quit(), the loop below is
    // skipped.
    delegate->on_ready();
    // An empty queue also ends the run, with code 0, instead of waiting. Work still queued after
    // quit() stays in posted.
    while (!exit_code && !posted.empty()) {
        // Taken off the queue before it runs, so work that posts more does not find itself still
        // at the front.
        auto work = std::move(posted.front());
        posted.pop_front();
        work();
    }
    delegate = nullptr;
    return exit_code.value_or(0);
}

void RecordingBackend::quit(int code)
{
    log.push_back("quit");
    // The first code wins: quit(3) followed by quit(0) ends with 3, though both are logged.
    if (!exit_code)
        exit_code = code;
}

static Result<> fail_once(std::optional<std::string>& failure_text)
{
    if (!failure_text)
        return {};
    auto text = std::move(*failure_text);
    // Moving the text out leaves the optional engaged, so without the reset the next request would
    // fail too.
    failure_text.reset();
    return failure(std::move(text));
}

Result<std::unique_ptr<Window>> RecordingBackend::create_window(WindowAttributes const& attributes, WebViewSetup const& setup)
{
    log.push_back("window:" + attributes.label);
    TRY(fail_once(fail_window_creation));
    auto window = std::make_unique<RecordingWindow>(attributes);
    // A borrowed pointer, valid only while the caller keeps the returned window. The setup pushed
    // next has the same index as its window.
    windows.push_back(window.get());
    webview_setups.push_back(setup);
    return std::unique_ptr<Window>(std::move(window));
}

Result<> RecordingBackend::set_app_menu(Menu const& menu)
{
    log.push_back("menu");
    TRY(fail_once(fail_menu));
    menus.push_back(menu);
    return {};
}

Result<> RecordingBackend::add_tray(TrayIcon const& tray)
{
    log.push_back("tray:" + tray.id);
    TRY(fail_once(fail_tray));
    trays.push_back(tray);
    return {};
}

// The requested program is neither logged nor recorded, only the address.
Result<> RecordingBackend::open_with_default_handler(std::string const& address, std::optional<std::string> const&)
{
    log.push_back("open:" + address);
    TRY(fail_once(fail_open));
    opened.push_back(address);
    return {};
}

}

namespace velka::platform::testing {

// The log names only the file; the parameters are found in installers.
Result<> RecordingBackend::start_installer(std::string const& file, std::string const& parameters)
{
    log.push_back("installer:" + file);
    TRY(fail_once(fail_installer));
    installers.emplace_back(file, parameters);
    return {};
}

}
