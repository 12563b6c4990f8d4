#include "platform/later_launch.h"
#include "platform/linux/launcher/program_library.h"
#include "platform/linux/linux_instance_channel.h"
#include "platform/linux/session_bus.h"
#include "platform/process_info.h"
#include "platform/start_failure.h"

#include <cstdio>

using namespace velka::platform;
using velka::platform::linux_backend::LinuxInstanceChannel;
using velka::platform::linux_backend::settle_session_bus;

static velka::Result<int> run_program(int argc, char** argv)
{
    auto launcher = executable_path();
    if (!launcher)
        return velka::failure("cannot tell the launcher's own path");
    return linux_backend::run_program_library(linux_backend::program_library_path(launcher->parent_path()), argc, argv);
}

// The launcher is what users start: a later launch hands over to the running instance here,
// without loading the toolkit and the web engine; otherwise the program library runs in this
// process. Between this look and the program's own claim of the instance lock another launch may
// take it: the program's guard then hands over as it would without a launcher.
// The bus is settled first: a bus that does not answer in time, or none, leaves the program an
// address that fails at once, so that neither it nor the web engine waits on the bus again or
// starts one.
int main(int argc, char** argv)
{
    if (GDBusConnection* bus = settle_session_bus()) {
        auto channel = LinuxInstanceChannel::create(bus);
        g_object_unref(bus);
        auto taken = channel->lock_is_taken(VELKA_APP_ID);
        if (taken && *taken) {
            hand_over_launch(*channel, sleep_for);
            return 0;
        }
    }

    auto status = run_program(argc, argv);
    if (!status) {
        std::fprintf(stderr, "%s%s\n", start_failure_prefix, status.error().message.c_str());
        return start_failure_status;
    }
    return *status;
}
