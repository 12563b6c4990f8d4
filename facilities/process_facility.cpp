/*
 * Lets a page end or restart the program, answering the call before the app is told to exit.
 */
#include "facilities/process_facility.h"
#include "platform/app.h"
#include "platform/call_arguments.h"

#include <cstdint>

namespace velka::facilities {

using platform::App;
using platform::Call;

static void exit_program(App& app, Call const& call)
{
    auto arguments = platform::ArgumentReader::read(call.arguments());
    if (!arguments)
        return call.reject(arguments.error().message);
    // Leaving out "code" gives exit status 0; one that cannot be read rejects the call and the
    // program keeps running.
    auto code = arguments->optional_integer<std::int32_t>("code");
    if (!code)
        return call.reject(code.error().message);
    call.resolve_json("null");
    app.exit(code->value_or(0));
}

static void restart_program(App& app, Call const& call)
{
    app.cleanup_before_exit();
    // A failed relaunch returns here, so the page gets the reason and this process does not go on
    // to exit.
    if (auto relaunched = app.relaunch(); !relaunched) {
        call.reject(relaunched.error().message);
        return;
    }
    call.resolve_json("null");
    app.exit(0);
}

platform::Facility process_facility()
{
    return platform::Facility {
        .name = "process",
        .commands = {
            { .name = "exit", .thread = platform::CommandThread::Main, .handler = exit_program },
            { .name = "restart", .thread = platform::CommandThread::Main, .handler = restart_program },
        },
    };
}

}
