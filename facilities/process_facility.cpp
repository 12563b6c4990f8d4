/*
 * Lets a page end or restart the program. Both commands resolve their call before asking the app
 * to exit, so the answer is given while the program still runs.
 */
#include "facilities/process_facility.h"
#include "platform/app.h"
#include "platform/call_arguments.h"

#include <cstdint>

namespace velka::facilities {

using platform::App;
using platform::Call;

static Result<> exit_program(App& app, Call const& call)
{
    auto arguments = TRY(platform::ArgumentReader::read(call.arguments()));
    auto code = TRY(arguments.optional_integer<std::int32_t>("code"));
    // The code has been read by now, so a malformed one fails the call and the program does not
    // exit.
    call.resolve_json("null");
    app.exit(code.value_or(0));
    return {};
}

static Result<> restart_program(App& app, Call const& call)
{
    app.cleanup_before_exit();
    // A failed relaunch returns here, before the call is resolved and before exit is asked for.
    TRY(app.relaunch());
    call.resolve_json("null");
    app.exit(0);
    return {};
}

platform::Facility process_facility()
{
    return platform::Facility {
        .name = "process",
        .commands = {
            platform::result_command("exit", platform::CommandThread::Main, exit_program),
            platform::result_command("restart", platform::CommandThread::Main, restart_program),
        },
    };
}

}
