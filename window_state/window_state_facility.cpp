#include "window_state/window_state_facility.h"
#include "platform/app.h"
#include "platform/call_arguments.h"
#include "platform/durable_file.h"
#include "window_state/window_state_file.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <memory>
#include <system_error>

namespace velka::window_state {

static std::filesystem::path state_file_path(platform::App const& app, WindowStateSettings const& settings)
{
    return app.user_folder(platform::UserFolder::State) / settings.file_name;
}

// Whatever cannot be read counts as no file at all: a missing file as much as one that is no
// regular file (a FIFO would block the start, a device would never end) or is far too large.
static WindowStateMap load_state_file(std::filesystem::path const& path)
{
    auto text = platform::read_regular_file(path, max_state_file_size);
    if (!text)
        return {};
    // A file that was read but is malformed also gives an empty map, not the records that came
    // before the error.
    return read_window_state_file(*text).value_or({});
}

static Result<> save_state(platform::App const& app, WindowStateKeeper& keeper, StateFlags flags)
{
    auto const path = state_file_path(app, keeper.settings());
    // The keeper reaches windows only by label, through this lookup. If collecting fails, the
    // function returns here, before the folder or the file is touched.
    auto records = TRY(keeper.collect([&app](std::string_view label) { return app.get_window(label); }, flags));
    std::error_code error;
    // A folder that already exists is no error; the call matters for a first save, when there may
    // be none yet.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return failure("cannot create the folder of the window state file: " + error.message());
    return platform::write_file_durably(path, write_window_state_file(records));
}

static std::string invalid_argument(std::string_view command, std::string_view argument, std::string_view expected)
{
    return "invalid args `" + std::string(argument) + "` for command `" + std::string(command) + "`: expected " + std::string(expected);
}

using Arguments = Result<platform::ArgumentReader>;

// The facility words every unreadable argument the same way, whatever the reader found wrong.
static Result<StateFlags> flags_argument(Arguments const& arguments, std::string_view command)
{
    // A failure to read the arguments as a whole is passed on as a failure of this one, so both
    // end in the single message below.
    auto flags = arguments ? arguments->integer<std::uint32_t>("flags") : failure(arguments.error());
    if (!flags)
        return failure(invalid_argument(command, "flags", "an unsigned 32-bit integer"));
    // The number is not checked against the known bits; the enum's fixed 32-bit type can hold any
    // value read here. For example, 5 stands for Size (1) together with Maximized (4).
    return static_cast<StateFlags>(*flags);
}

static Result<std::string> label_argument(Arguments const& arguments, std::string_view command)
{
    auto label = arguments ? arguments->text("label") : failure(arguments.error());
    if (!label)
        return failure(invalid_argument(command, "label", "a text"));
    return label;
}

static Result<> save_window_state(platform::App& app, platform::Call const& call, WindowStateKeeper& keeper)
{
    auto flags = TRY(flags_argument(platform::ArgumentReader::read(call.arguments()), "save_window_state"));
    TRY(save_state(app, keeper, flags));
    call.resolve_json("null");
    return {};
}

static Result<> restore_state(platform::App& app, platform::Call const& call, WindowStateKeeper& keeper)
{
    auto const arguments = platform::ArgumentReader::read(call.arguments());
    auto label = TRY(label_argument(arguments, "restore_state"));
    auto flags = TRY(flags_argument(arguments, "restore_state"));
    auto* window = app.get_window(label);
    if (!window)
        return failure("Couldn't find window with label: " + label);
    TRY(keeper.restore(*window, flags, app.monitors()));
    call.resolve_json("null");
    return {};
}

platform::Facility window_state_facility(WindowStateSettings settings)
{
    auto keeper = std::make_shared<WindowStateKeeper>(std::move(settings));
    return platform::Facility {
        .name = "window-state",
        .initialize =
            [keeper](platform::App& app) -> Result<> {
                keeper->load(load_state_file(state_file_path(app, keeper->settings())));
                return {};
            },
        .commands = {
            platform::result_command("save_window_state", platform::CommandThread::Main,
                [keeper](platform::App& app, platform::Call const& call) { return save_window_state(app, call, *keeper); }),
            platform::result_command("restore_state", platform::CommandThread::Main,
                [keeper](platform::App& app, platform::Call const& call) { return restore_state(app, call, *keeper); }),
        },
        .on_run_event =
            [keeper](platform::App& app, platform::RunEvent const& event) {
                // A failed save leaves the previous file as it was; the end of the run goes on.
                if (event.kind == platform::RunEventKind::Exit)
                    (void)save_state(app, *keeper, keeper->settings().state_flags);
            },
        .on_window_created = [keeper](platform::App& app, platform::Window& window) { keeper->window_created(window, app.monitors()); },
        .on_window_event = [keeper](platform::App&, platform::Window& window, platform::WindowEvent const& event) { keeper->window_event(window, event); },
    };
}

}
