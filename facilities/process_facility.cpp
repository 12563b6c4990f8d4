#include "facilities/process_facility.h"
#include "platform/app.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace velka::facilities {

using Json = nlohmann::json;
using platform::App;
using platform::Call;

static void exit_program(App& app, Call const& call)
{
    int code = 0;
    if (call.arguments().kind == platform::CallArguments::Kind::Json) {
        Json arguments = Json::parse(call.arguments().json, nullptr, false);
        if (arguments.is_object()) {
            auto value = arguments.find("code");
            if (value != arguments.end() && value->is_number_integer()) {
                auto number = value->get<std::int64_t>();
                if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
                    call.reject("argument \"code\" must be a 32-bit integer");
                    return;
                }
                code = static_cast<int>(number);
            }
        }
    }
    call.resolve_json("null");
    app.exit(code);
}

static void restart_program(App& app, Call const& call)
{
    app.cleanup_before_exit();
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
