#include "instance/single_instance.h"
#include "platform/handoff_payload.h"
#include "platform/instance_channel.h"
#include "platform/later_launch.h"

namespace velka::instance {

static LaterInstanceHooks process_hooks()
{
    return { .sleep = platform::sleep_for };
}

static void become_first_instance(platform::App& app, platform::InstanceChannel& channel, ActivationCallback callback)
{
    // The receiver holds the application handle; release() drops it with the receiver, which
    // also ends the cycle between the handle and the backend that owns the channel.
    auto receiver = [app, callback = std::move(callback)](std::uint32_t kind, std::span<std::uint8_t const> payload) mutable {
        if (auto handoff = platform::decode_handoff(kind, payload); handoff && callback)
            callback(app, handoff->arguments, handoff->working_directory);
        return platform::handoff_answer;
    };
    // A receiver that cannot be exported leaves later launches unanswered; they end by themselves.
    (void)channel.listen(std::move(receiver));
    app.add_cleanup_hook([&channel] { channel.release(); });
}

static void hand_over(platform::App& app, platform::InstanceChannel& channel, LaterInstanceHooks const& hooks)
{
    platform::hand_over_launch(channel, hooks.sleep);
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
