/*
 * Keeps the program's icon badge in step with what pages ask for. A set_badge call is read into a
 * Badge, compared with the last one kept in shared state, shown on the desktop and answered with
 * null; a rise also asks for attention on the main window. The exit event clears the desktop's
 * badge.
 */
#include "facilities/badge_facility.h"
#include "config/configuration.h"
#include "facilities/program_scripts.h"
#include "platform/app.h"
#include "platform/call_arguments.h"

#include <cstdint>
#include <memory>

namespace velka::facilities {

using platform::App;
using platform::Badge;
using platform::Call;

static std::uint64_t weight(Badge const& badge)
{
    switch (badge.kind) {
    case Badge::Kind::Nothing:
        return 0;
    case Badge::Kind::Flag:
        return 1;
    case Badge::Kind::Count:
        return badge.count;
    }
    return 0;
}

// The comparison is strict: a count going from 3 to 5 rises, while 5 to 3 does not. A flag
// followed by a count of 1 does not either, since both weigh 1.
bool badge_rises(Badge const& before, Badge const& after)
{
    return weight(after) > weight(before);
}

// The arguments of "set_badge": "count" absent or null is the flag; a count of zero clears.
static Result<Badge> read_badge(Call const& call)
{
    auto arguments = TRY(platform::ArgumentReader::read(call.arguments()));
    auto count = TRY(arguments.optional_integer<std::uint64_t>("count"));
    if (!count)
        return Badge { Badge::Kind::Flag, 0 };
    // Zero becomes the default Badge rather than a Count of 0.
    if (*count == 0)
        return Badge {};
    return Badge { Badge::Kind::Count, *count };
}

platform::Facility badge_facility()
{
    // What this run shows; the command runs on the main thread only.
    auto shown = std::make_shared<Badge>();
    return platform::Facility {
        .name = "badge",
        .page_script = scripts::badge_js,
        .commands = {
            platform::result_command("set_badge", platform::CommandThread::Main, [shown](App& app, Call const& call) -> Result<> {
                auto badge = TRY(read_badge(call));
                // Must be worked out before the new badge overwrites the old one, or the
                // comparison would be of a badge with itself and never rise.
                bool const rises = badge_rises(*shown, badge);
                *shown = badge;
                // Without a desktop badge the step is skipped, but the call still succeeds and a
                // rise still asks for attention.
                if (auto* desktop = app.app_badge())
                    desktop->show(badge);
                if (auto* window = app.get_window(config::main_window_label); window && rises)
                    window->request_attention();
                call.resolve_json("null");
                return {};
            }),
        },
        .on_run_event =
            [](App& app, platform::RunEvent const& event) {
                if (event.kind != platform::RunEventKind::Exit)
                    return;
                if (auto* desktop = app.app_badge())
                    desktop->clear_before_exit();
            },
    };
}

}
