/*
 * Runs a copy of the real launcher as a child process against a private session bus and judges it
 * by exit status, standard error and elapsed time. The fixture builds a folder with bin/ and cwd/,
 * launch() runs the child to its end, and Ended carries the result back. Tests set the scene
 * before launching: a listening instance, a lock held without a receiver, or a program library
 * that is absent or cut short.
 */
#include "platform/handoff_payload.h"
#include "tests/unit/first_instance_thread.h"
#include "tests/unit/private_session_bus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace velka;
using unit_tests::channel_on;
using unit_tests::FirstInstanceThread;

namespace {

struct Ended {
    // Stays -1 when a signal ended the launcher, so a crash matches neither 0 nor 101.
    int status { -1 };
    std::string standard_error;
    std::chrono::milliseconds took {};
};

class LauncherTest : public testing::Test {
protected:
    // A skip here leaves the test body unrun, but TearDown still runs, with folder still an empty
    // path.
    void SetUp() override
    {
        if (bus.address().empty())
            GTEST_SKIP() << "dbus-daemon did not start";
        std::filesystem::path base = testing::TempDir();
        // The process ID keeps test processes that run at the same time out of each other's
        // folders.
        folder = base / ("velka-launcher-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "bin");
        std::filesystem::create_directories(folder / "cwd");
        launcher = folder / "bin" / "velka";
        // The copy stands alone in bin/, so each test decides whether a libvelka-program.so lies
        // beside it.
        std::filesystem::copy_file(VELKA_LAUNCHER, launcher, std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override
    {
        // With an error code, remove_all reports a failed removal there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The lone launcher with the private bus as the session's, from the folder cwd/.
    Ended launch(std::vector<std::string> const& arguments)
    {
        std::vector<std::string> argv_text { launcher.string() };
        argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
        // These pointers reach into argv_text, so it must be complete before the loop and outlive
        // the spawn; adding a string later could move the others.
        std::vector<char*> argv;
        for (auto& argument : argv_text)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::string bus_variable = "DBUS_SESSION_BUS_ADDRESS=" + bus.address();
        // This is the child's whole environment: nothing is inherited from the test process, so
        // the private bus is the one session bus it is told of.
        char* envp[] = { bus_variable.data(), nullptr };

        Ended ended;
        char* standard_error = nullptr;
        int wait_status = 0;
        auto started = std::chrono::steady_clock::now();
        GError* error = nullptr;
        // Blocks until the launcher has ended, so an instance that must answer it has to run its
        // loop on another thread. Standard output is discarded and standard error comes back as an
        // allocated string, freed below.
        bool spawned = g_spawn_sync((folder / "cwd").c_str(), argv.data(), envp, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
            nullptr, nullptr, &standard_error, &wait_status, &error);
        ended.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        EXPECT_TRUE(spawned) << (error ? error->message : "");
        g_clear_error(&error);
        if (standard_error)
            ended.standard_error = standard_error;
        g_free(standard_error);
        // An exit code exists only after a normal exit; the raw wait status also encodes signals.
        if (WIFEXITED(wait_status))
            ended.status = WEXITSTATUS(wait_status);
        return ended;
    }

    unit_tests::PrivateSessionBus bus;
    std::filesystem::path folder;
    std::filesystem::path launcher;
};

TEST_F(LauncherTest, HandsTheExactPayloadToTheRunningInstanceAndEndsWithZero)
{
    // The order matters: the lock is claimed, the receiver exported, and the loop started before
    // the launcher runs, so that the launcher finds both a holder and something to answer it.
    FirstInstanceThread first(bus);
    ASSERT_EQ(first.channel->claim(VELKA_APP_ID).value_or(platform::InstanceRole::Later), platform::InstanceRole::First);
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> received;
    ASSERT_TRUE(first.listen([&](std::uint32_t kind, std::span<std::uint8_t const> payload) {
        received.emplace_back(kind, std::vector<std::uint8_t>(payload.begin(), payload.end()));
        return platform::handoff_answer;
    }));
    first.run();

    auto ended = launch({ "A", "B with blank" });
    EXPECT_EQ(ended.status, 0) << ended.standard_error;
    EXPECT_EQ(ended.standard_error, "");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, 1543u);
    // The directory is the child's working directory, not the test's, and the launcher's own path
    // travels as the first argument, ahead of "A" and "B with blank".
    auto expected = platform::encode_handoff((folder / "cwd").string(), { launcher.string(), "A", "B with blank" });
    EXPECT_EQ(received[0].second, expected);
}

// The lock is held by an instance that is still starting, or ending, and exports no receiver: the
// launcher looks 40 times, 25 ms apart, and ends with 0 without loading the program.
TEST_F(LauncherTest, WaitsForTheReceiverOfAnInstanceThatHoldsTheLockThenEndsWithZero)
{
    // This channel must live until the launch is over, since it holds the lock the launcher runs
    // into.
    auto starting = channel_on(bus);
    ASSERT_EQ(starting->claim(VELKA_APP_ID).value_or(platform::InstanceRole::Later), platform::InstanceRole::First);

    auto ended = launch({});
    EXPECT_EQ(ended.status, 0) << ended.standard_error;
    EXPECT_EQ(ended.standard_error, "");
    // Forty looks have 39 pauses between them, so 39 * 25 = 975 ms is the least the wait can take.
    EXPECT_GE(ended.took, std::chrono::milliseconds(39 * 25));
}

// Status 101 comes with a message that names the library and ends in a newline. The lock query
// falls back to true, so a failed query fails the test rather than passing for a free lock.
TEST_F(LauncherTest, WithoutAnInstanceAndWithoutTheProgramLibraryItFailsWithTheStartUpStatus)
{
    auto ended = launch({});
    EXPECT_EQ(ended.status, 101);
    EXPECT_TRUE(ended.standard_error.starts_with("VELKA no pudo arrancar: cannot load the program: ")) << ended.standard_error;
    EXPECT_NE(ended.standard_error.find("libvelka-program.so"), std::string::npos) << ended.standard_error;
    EXPECT_EQ(ended.standard_error.back(), '\n');
    // Failing to start, it took no lock.
    EXPECT_FALSE(channel_on(bus)->lock_is_taken(VELKA_APP_ID).value_or(true));
}

// The first 4 KiB of the real library: its headers promise segments that the file lacks, which
// the loader would map and the process would die on with SIGBUS.
TEST_F(LauncherTest, ATruncatedProgramLibraryFailsWithTheStartUpStatus)
{
    {
        // The inner block closes the output file, and so flushes the 4096 bytes, before the
        // launcher opens it.
        std::ifstream whole(VELKA_PROGRAM_LIBRARY, std::ios::binary);
        std::vector<char> beginning(4096);
        ASSERT_TRUE(whole.read(beginning.data(), beginning.size()));
        std::ofstream cut(folder / "bin" / "libvelka-program.so", std::ios::binary);
        cut.write(beginning.data(), beginning.size());
    }
    auto ended = launch({});
    // Death by SIGBUS would leave -1 here, so 101 shows that the damage was noticed before
    // loading.
    EXPECT_EQ(ended.status, 101);
    EXPECT_TRUE(ended.standard_error.starts_with("VELKA no pudo arrancar: cannot load the program: ")) << ended.standard_error;
    EXPECT_NE(ended.standard_error.find("libvelka-program.so is damaged: "), std::string::npos) << ended.standard_error;
}

}
