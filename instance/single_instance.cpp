#include "instance/single_instance.h"
#include "platform/instance_channel.h"
#include "instance/handoff_payload.h"

#include <filesystem>
#include <system_error>
#include <thread>

namespace velka::instance {

static LaterInstanceHooks process_hooks()
{
    return {
        .sleep = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); },
    };
}

static std::string working_directory()
{
    std::error_code error;
    auto directory = std::filesystem::current_path(error);
    return error ? std::string() : directory.string();
}

static void become_first_instance(platform::App& app, platform::InstanceChannel& channel, ActivationCallback callback)
{
    // The receiver holds the application handle; release() drops it with the receiver, which
    // also ends the cycle between the handle and the backend that owns the channel.
    auto receiver = [app, callback = std::move(callback)](std::uint32_t kind, std::span<std::uint8_t const> payload) mutable {
        if (auto handoff = decode_handoff(kind, payload); handoff && callback)
            callback(app, handoff->arguments, handoff->working_directory);
        return handoff_answer;
    };
    // A receiver that cannot be exported leaves later launches unanswered; they end by themselves.
    (void)channel.listen(std::move(receiver));
    app.add_cleanup_hook([&channel] { channel.release(); });
}

static void hand_over(platform::App& app, platform::InstanceChannel& channel, LaterInstanceHooks const& hooks)
{
    bool found = false;
    for (int attempt = 1; attempt <= find_attempts; ++attempt) {
        found = channel.find_first_instance();
        if (found || attempt == find_attempts)
            break;
        hooks.sleep(find_interval);
    }
    if (found) {
        auto payload = encode_handoff(working_directory(), channel.launch_arguments());
        // Whether the first instance answered, and what, changes nothing for this launch.
        (void)channel.send(static_cast<std::uint32_t>(HandoffKind::NulSeparated), payload, handoff_timeout);
    }
    app.cleanup_before_exit();
    // Asked while the application is built, this ends the run before it starts: main returns
    // the status from App::run.
    app.exit(0);
    if (hooks.end_process)
        hooks.end_process(0);
}

platform::Facility single_instance_facility(ActivationCallback callback)
{
    return single_instance_facility(std::move(callback), process_hooks());
}

platform::Facility single_instance_facility(ActivationCallback callback, LaterInstanceHooks hooks)
{
    return platform::Facility {
        .name = "single-instance",
        .initialize = [callback = std::move(callback), hooks = std::move(hooks)](platform::App& app) -> Result<> {
            auto* channel = app.instance_channel();
            // Without the session's channel there is no lock to take: run unguarded.
            if (!channel)
                return {};
            auto role = channel->claim(app.context().app_id);
            if (!role)
                return {};
            if (*role == platform::InstanceRole::First)
                become_first_instance(app, *channel, callback);
            else
                hand_over(app, *channel, hooks);
            return {};
        },
    };
}

}
