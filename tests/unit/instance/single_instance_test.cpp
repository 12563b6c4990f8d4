/*
 * Runs the single-instance facility against a fake channel and checks the order of its steps
 * through one shared log. Building the app makes the claim: a first instance then listens and
 * turns hand-offs into activations, while a later one looks for the first, sends its own launch
 * and ends with code zero. The fake channel, the recorded process end and the program's clean-up
 * hook write to the same log, so a single comparison shows both what happened and in which order.
 */
#include "platform/builder.h"
#include "platform/handoff_payload.h"
#include "platform/instance_channel.h"
#include "platform/testing/recording_backend.h"
#include "instance/single_instance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velka;
using namespace velka::instance;
using platform::InstanceRole;
using testing::ElementsAre;

namespace {

// Plays the session: whether the lock is taken, and when the first instance can be found.
class FakeInstanceChannel final : public platform::InstanceChannel {
public:
    // A failed claim is logged too, so a test can tell a claim that failed from one never made.
    Result<InstanceRole> claim(std::string const& app_id) override
    {
        log.push_back("claim:" + app_id);
        if (claim_fails)
            return failure("no lock");
        return role;
    }
    Result<> listen(platform::HandoffReceiver handoff_receiver) override
    {
        log.push_back("listen");
        receiver = std::move(handoff_receiver);
        return {};
    }
    // Drops the receiver along with the lock, so nothing can be handed off through it afterwards.
    void release() override
    {
        log.push_back("release");
        receiver = nullptr;
    }
    // Counts instead of logging, which keeps repeated looks out of the log. With found_at_attempt
    // at 3, the first two looks fail and the third succeeds.
    bool find_first_instance() override
    {
        ++find_attempts;
        return find_attempts >= found_at_attempt;
    }
    // Kind and time-out go into the log entry, so "send:1543:10000" checks both at once. The
    // payload is kept even when the send is set to fail.
    Result<std::uint32_t> send(std::uint32_t kind, std::span<std::uint8_t const> payload, std::chrono::milliseconds timeout) override
    {
        log.push_back("send:" + std::to_string(kind) + ":" + std::to_string(timeout.count()));
        sent = { payload.begin(), payload.end() };
        if (send_fails)
            return failure("timed out");
        return 1u;
    }
    std::vector<std::string> launch_arguments() const override { return { "/usr/bin/velka", "A", "B with blank" }; }

    InstanceRole role { InstanceRole::First };
    bool claim_fails { false };
    bool send_fails { false };
    int found_at_attempt { 1 };
    int find_attempts { 0 };
    platform::HandoffReceiver receiver;
    std::vector<std::uint8_t> sent;
    std::vector<std::string> log;
};

struct Activation {
    std::vector<std::string> arguments;
    std::string working_directory;
};

class SingleInstanceTest : public testing::Test {
protected:
    // Set the channel's fields and with_channel before calling this: the facility claims, and a
    // later instance goes through its whole course, during the build.
    platform::App build()
    {
        auto backend = std::make_unique<platform::testing::RecordingBackend>();
        backend->instance_channel_service = with_channel ? &channel : nullptr;
        platform::Context context;
        context.app_id = "es.velka.prueba";
        platform::Builder builder("key");
        // The hooks replace real waiting and the real end of the process. Sleeps are recorded and
        // take no time, and end_process returns, so the test can go on to inspect what a later
        // instance did.
        builder.add_facility(single_instance_facility(
            [this](platform::App&, std::vector<std::string> const& arguments, std::string const& directory) {
                activations.push_back({ arguments, directory });
            },
            LaterInstanceHooks {
                .sleep = [this](std::chrono::milliseconds duration) { sleeps.push_back(duration.count()); },
                .end_process = [this](int code) {
                    channel.log.push_back("end:" + std::to_string(code));
                },
            }));
        auto app = std::move(builder).build(std::move(context), std::move(backend));
        EXPECT_TRUE(app);
        app->add_cleanup_hook([this] { channel.log.push_back("program-cleanup"); });
        return *app;
    }

    FakeInstanceChannel channel;
    bool with_channel { true };
    std::vector<Activation> activations;
    std::vector<long> sleeps;
};

TEST_F(SingleInstanceTest, FirstInstanceReceivesHandOffsUntilTheCleanUpReleasesTheLock)
{
    auto app = build();
    // The receiver is already in place when the build returns; calling it plays a hand-off from
    // another launch.
    ASSERT_TRUE(channel.receiver);
    auto payload = platform::encode_handoff("D", { "/usr/bin/velka", "A", "B with blank" });
    EXPECT_EQ(channel.receiver(1543, payload), 1u);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_THAT(activations[0].arguments, ElementsAre("/usr/bin/velka", "A", "B with blank"));
    EXPECT_EQ(activations[0].working_directory, "D");

    // An unknown kind is still answered with 1, but it causes no activation: the count stays at
    // one.
    EXPECT_EQ(channel.receiver(7, payload), 1u);
    EXPECT_EQ(activations.size(), 1u);

    app.cleanup_before_exit();
    // The lock is released before the program's own hook runs, so another launch can become the
    // first instance while the program is still cleaning up.
    EXPECT_THAT(channel.log, ElementsAre("claim:es.velka.prueba", "listen", "release", "program-cleanup"));
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(SingleInstanceTest, LaterInstanceFindsTheFirstSendsItsLaunchThenCleansUpAndEndsWithZero)
{
    channel.role = InstanceRole::Later;
    channel.found_at_attempt = 3;
    build();
    EXPECT_EQ(channel.find_attempts, 3);
    // Three looks with two pauses between them, in milliseconds; there is no pause after the
    // successful one.
    EXPECT_THAT(sleeps, ElementsAre(25, 25));
    // The program's own clean-up hook is added after the build: the later instance ran the
    // clean-up before anything of the program existed.
    EXPECT_THAT(channel.log, ElementsAre("claim:es.velka.prueba", "send:1543:10000", "end:0"));
    // Decoding what was sent, with the kind it was sent under, shows that the launch arguments
    // came through, blanks included.
    auto handoff = platform::decode_handoff(1543, channel.sent);
    ASSERT_TRUE(handoff);
    EXPECT_THAT(handoff->arguments, ElementsAre("/usr/bin/velka", "A", "B with blank"));
    EXPECT_FALSE(handoff->working_directory.empty());
    EXPECT_TRUE(activations.empty());
}

TEST_F(SingleInstanceTest, LaterInstanceGivesUpAfterFortyAttemptsAndStillEndsWithZero)
{
    channel.role = InstanceRole::Later;
    channel.found_at_attempt = 1000;
    build();
    // Forty looks make 39 pauses, as nothing is waited for after the last one. At 25 milliseconds
    // each, that is 975, just under a second.
    EXPECT_EQ(channel.find_attempts, 40);
    EXPECT_EQ(sleeps.size(), 39u);
    // No send entry: without a receiver found, the launch is dropped and the process ends all the
    // same.
    EXPECT_THAT(channel.log, ElementsAre("claim:es.velka.prueba", "end:0"));
}

TEST_F(SingleInstanceTest, LaterInstanceEndsWithZeroWhenTheFirstDoesNotAnswer)
{
    channel.role = InstanceRole::Later;
    channel.send_fails = true;
    build();
    // The same log as for a successful hand-off: a failed send is neither repeated nor shown in
    // the exit code.
    EXPECT_THAT(channel.log, ElementsAre("claim:es.velka.prueba", "send:1543:10000", "end:0"));
}

TEST_F(SingleInstanceTest, WithoutALockOrWithoutAChannelTheLaunchRunsUnguarded)
{
    channel.claim_fails = true;
    auto app = build();
    app.cleanup_before_exit();
    // Without the lock there is nothing to listen for and nothing to release, and the process is
    // not ended: the launch goes on as an ordinary one.
    EXPECT_THAT(channel.log, ElementsAre("claim:es.velka.prueba", "program-cleanup"));

    // Second half: the backend now offers no channel, so not even a claim is logged.
    channel.log.clear();
    with_channel = false;
    auto unguarded = build();
    unguarded.cleanup_before_exit();
    EXPECT_THAT(channel.log, ElementsAre("program-cleanup"));
}

}
