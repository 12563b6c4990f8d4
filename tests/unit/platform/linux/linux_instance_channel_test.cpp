/*
 * Exercises the instance channel over a private bus, with several channels in one process playing
 * the first and later launches. A channel claims the application's lock; the holder exports a
 * receiver and runs its loop on another thread, while a later channel claims, finds the first
 * instance and sends to it. The last test needs no bus and checks what happens when none can be
 * reached.
 */
#include "platform/linux/linux_instance_channel.h"
#include "platform/handoff_payload.h"
#include "tests/unit/first_instance_thread.h"
#include "tests/unit/private_session_bus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace velka;
using platform::InstanceRole;
using platform::linux_backend::LinuxInstanceChannel;

namespace {

constexpr char const app_id[] = "es.velka.prueba";

using PrivateBus = velka::unit_tests::PrivateSessionBus;
using velka::unit_tests::channel_on;
using velka::unit_tests::FirstInstanceThread;

class LinuxInstanceChannelTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().empty())
            GTEST_SKIP() << "dbus-daemon did not start";
    }
    // Each test gets its own bus, so the lock starts free and nothing carries over from the test
    // before.
    PrivateBus bus;
};

TEST_F(LinuxInstanceChannelTest, OneOwnerAtATimeAndTheNameComesFreeAfterRelease)
{
    auto first = channel_on(bus);
    auto later = channel_on(bus);
    // The fallbacks in this test are the opposite of the expected value, so a bus error fails the
    // check instead of passing as an answer.
    EXPECT_FALSE(later->lock_is_taken(app_id).value_or(true));
    ASSERT_EQ(first->claim(app_id).value_or(InstanceRole::Later), InstanceRole::First);
    // Looking does not take the lock.
    EXPECT_TRUE(later->lock_is_taken(app_id).value_or(false));
    // Claiming again by the holder is no conflict: it is told First once more.
    EXPECT_EQ(first->claim(app_id).value_or(InstanceRole::Later), InstanceRole::First);
    EXPECT_EQ(later->claim(app_id).value_or(InstanceRole::First), InstanceRole::Later);
    // Owned but not yet exported: the later launch cannot find a receiver.
    EXPECT_FALSE(later->find_first_instance());
    // Releasing frees the name while the channel object still exists, so a later channel can turn
    // from Later into First by claiming again.
    first->release();
    EXPECT_FALSE(later->find_first_instance());
    EXPECT_FALSE(later->lock_is_taken(app_id).value_or(true));
    EXPECT_EQ(later->claim(app_id).value_or(InstanceRole::Later), InstanceRole::First);
}

TEST_F(LinuxInstanceChannelTest, HandOffReachesTheFirstInstanceReceiverOnItsMainLoop)
{
    FirstInstanceThread first(bus);
    ASSERT_EQ(first.channel->claim(app_id).value_or(InstanceRole::Later), InstanceRole::First);
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> received;
    std::thread::id receiver_thread;
    ASSERT_TRUE(first.listen([&](std::uint32_t kind, std::span<std::uint8_t const> payload) {
        receiver_thread = std::this_thread::get_id();
        received.emplace_back(kind, std::vector<std::uint8_t>(payload.begin(), payload.end()));
        // Two different answers show that the value send() returns comes from this callback; a
        // fallback of 0 matches neither.
        return kind == 1543 ? 1u : 5u;
    }));
    first.run();

    auto later = channel_on(bus);
    ASSERT_EQ(later->claim(app_id).value_or(InstanceRole::First), InstanceRole::Later);
    ASSERT_TRUE(later->find_first_instance());
    auto payload = platform::encode_handoff("/home/ana", { "/usr/bin/velka", "B with blank" });
    EXPECT_EQ(later->send(1543, payload, std::chrono::milliseconds(10'000)).value_or(0), 1u);
    // The channel carries kinds it does not interpret and empty payloads too: decode_handoff gives
    // no value for kind 7, yet the receiver still gets the call and its answer comes back.
    EXPECT_EQ(later->send(7, {}, std::chrono::milliseconds(10'000)).value_or(0), 5u);

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].first, 1543u);
    EXPECT_EQ(received[0].second, payload);
    EXPECT_TRUE(received[1].second.empty());
    // The callback runs on the thread that runs the first instance's loop, not on the sender's, so
    // what a receiver touches must allow for that.
    EXPECT_NE(receiver_thread, std::this_thread::get_id());
}

// A stopped or hung first instance never answers, but its bus does: the look asks the bus
// alone, and only the hand-off itself waits on the first instance, within its time-out.
TEST_F(LinuxInstanceChannelTest, AStoppedFirstInstanceIsFoundAndOnlyTheHandOffWaitsForIt)
{
    FirstInstanceThread first(bus);
    ASSERT_EQ(first.channel->claim(app_id).value_or(InstanceRole::Later), InstanceRole::First);
    int received = 0;
    // Listening exports the receiver on the bus without the loop running, which is why the look
    // below succeeds though nobody can answer yet.
    ASSERT_TRUE(first.listen([&](std::uint32_t, std::span<std::uint8_t const>) {
        ++received;
        return 1u;
    }));

    // The first instance's loop does not run, as in a stopped process.
    auto later = channel_on(bus);
    ASSERT_EQ(later->claim(app_id).value_or(InstanceRole::First), InstanceRole::Later);
    ASSERT_TRUE(later->find_first_instance());
    auto payload = platform::encode_handoff("/home/ana", { "/usr/bin/velka" });
    // No value after 300 ms means only that no answer came in time; the message has left and may
    // still be delivered.
    EXPECT_FALSE(later->send(1543, payload, std::chrono::milliseconds(300)));

    // Running again, it takes the hand-off that waited for it and answers the next one.
    first.run();
    auto again = channel_on(bus);
    ASSERT_EQ(again->claim(app_id).value_or(InstanceRole::First), InstanceRole::Later);
    ASSERT_TRUE(again->find_first_instance());
    EXPECT_EQ(again->send(1543, payload, std::chrono::milliseconds(10'000)).value_or(0), 1u);
    // The count is 2, not 1: the hand-off that timed out was queued and ran once the loop started,
    // then the second one ran. A sender that retries after a time-out can therefore be received
    // twice.
    EXPECT_EQ(received, 2);
}

TEST_F(LinuxInstanceChannelTest, ReportsTheCommandLineWithTheProgramFirst)
{
    auto arguments = channel_on(bus)->launch_arguments();
    ASSERT_FALSE(arguments.empty());
    // Only file names are compared, since the first argument may be a relative path while
    // /proc/self/exe links to an absolute one.
    EXPECT_EQ(std::filesystem::path(arguments.front()).filename(), std::filesystem::read_symlink("/proc/self/exe").filename());
}

}

namespace {

// A socket path that does not exist makes the connection fail, and the factory reports that as
// null, which callers must check for. The variable stays set for whatever runs later in this
// process.
TEST(LinuxInstanceChannelSession, IsNullWithoutASessionBus)
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    EXPECT_EQ(LinuxInstanceChannel::create_for_session_bus(), nullptr);
}

}
