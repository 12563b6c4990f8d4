#include "platform/handoff_payload.h"
#include "tests/unit/first_instance_thread.h"
#include "tests/unit/private_session_bus.h"
#include "tests/unit/silent_bus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace velka;
using unit_tests::channel_on;
using unit_tests::FirstInstanceThread;

namespace {

struct Ended {
    int status { -1 };
    std::string standard_output;
    std::string standard_error;
    std::chrono::milliseconds took {};
};

class LauncherTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().empty())
            GTEST_SKIP() << "dbus-daemon did not start";
        std::filesystem::path base = testing::TempDir();
        folder = base / ("velka-launcher-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "bin");
        std::filesystem::create_directories(folder / "cwd");
        launcher = folder / "bin" / "velka";
        std::filesystem::copy_file(VELKA_LAUNCHER, launcher, std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The lone launcher with the private bus as the session's, from the folder cwd/.
    Ended launch(std::vector<std::string> const& arguments)
    {
        return launch_with(arguments, { "DBUS_SESSION_BUS_ADDRESS=" + bus.address() });
    }

    // The launcher with this environment alone; one that has not ended after a minute is killed.
    Ended launch_with(std::vector<std::string> const& arguments, std::vector<std::string> environment)
    {
        std::vector<std::string> argv_text { launcher.string() };
        argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : argv_text)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        Ended ended;
        auto started = std::chrono::steady_clock::now();
        GPid pid = 0;
        int standard_output = -1;
        int standard_error = -1;
        GError* error = nullptr;
        bool spawned = g_spawn_async_with_pipes((folder / "cwd").c_str(), argv.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD,
            nullptr, nullptr, &pid, nullptr, &standard_output, &standard_error, &error);
        EXPECT_TRUE(spawned) << (error ? error->message : "");
        g_clear_error(&error);
        if (!spawned)
            return ended;
        int wait_status = 0;
        while (::waitpid(pid, &wait_status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - started > std::chrono::minutes(1)) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &wait_status, 0);
                ADD_FAILURE() << "the launcher did not end within a minute";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ended.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        ended.standard_output = read_all(standard_output);
        ended.standard_error = read_all(standard_error);
        if (WIFEXITED(wait_status))
            ended.status = WEXITSTATUS(wait_status);
        return ended;
    }

    static std::string read_all(int descriptor)
    {
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0)
            text.append(buffer, got);
        ::close(descriptor);
        return text;
    }

    // A stand-in for the program library, which says what bus address it was given.
    void put_reporting_program()
    {
        std::filesystem::copy_file(VELKA_REPORTING_PROGRAM, folder / "bin" / "libvelka-program.so",
            std::filesystem::copy_options::overwrite_existing);
    }

    unit_tests::PrivateSessionBus bus;
    std::filesystem::path folder;
    std::filesystem::path launcher;
};

TEST_F(LauncherTest, HandsTheExactPayloadToTheRunningInstanceAndEndsWithZero)
{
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
    auto expected = platform::encode_handoff((folder / "cwd").string(), { launcher.string(), "A", "B with blank" });
    EXPECT_EQ(received[0].second, expected);
}

// The lock is held by an instance that is still starting, or ending, and exports no receiver: the
// launcher looks 40 times, 25 ms apart, and ends with 0 without loading the program.
TEST_F(LauncherTest, WaitsForTheReceiverOfAnInstanceThatHoldsTheLockThenEndsWithZero)
{
    auto starting = channel_on(bus);
    ASSERT_EQ(starting->claim(VELKA_APP_ID).value_or(platform::InstanceRole::Later), platform::InstanceRole::First);

    auto ended = launch({});
    EXPECT_EQ(ended.status, 0) << ended.standard_error;
    EXPECT_EQ(ended.standard_error, "");
    EXPECT_GE(ended.took, std::chrono::milliseconds(39 * 25));
}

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
        std::ifstream whole(VELKA_PROGRAM_LIBRARY, std::ios::binary);
        std::vector<char> beginning(4096);
        ASSERT_TRUE(whole.read(beginning.data(), beginning.size()));
        std::ofstream cut(folder / "bin" / "libvelka-program.so", std::ios::binary);
        cut.write(beginning.data(), beginning.size());
    }
    auto ended = launch({});
    EXPECT_EQ(ended.status, 101);
    EXPECT_TRUE(ended.standard_error.starts_with("VELKA no pudo arrancar: cannot load the program: ")) << ended.standard_error;
    EXPECT_NE(ended.standard_error.find("libvelka-program.so is damaged: "), std::string::npos) << ended.standard_error;
}

// A bus that takes the connection and never answers, before or after the authentication: the
// launcher gives up on it in time, runs the program without the guard, and hands it an address
// that fails at once, so that the program does not wait on that bus again.
TEST_F(LauncherTest, ABusThatNeverAnswersIsLeftAndTheProgramStartsWithoutTheGuard)
{
    using Silence = unit_tests::SilentBus::Silence;
    put_reporting_program();
    for (auto silence : { Silence::BeforeAuthentication, Silence::AfterAuthentication }) {
        unit_tests::SilentBus silent((folder / "silent-bus").string(), silence);
        auto ended = launch_with({}, { "DBUS_SESSION_BUS_ADDRESS=" + silent.address(),
            "XDG_RUNTIME_DIR=" + (folder / "runtime").string() });
        EXPECT_EQ(ended.status, 7) << ended.standard_error;
        EXPECT_EQ(silent.connections(), 1);
        EXPECT_EQ(ended.standard_output, "bus: unix:path=" + (folder / "runtime" / "velka-no-session-bus").string() + "\n");
        EXPECT_LT(ended.took, std::chrono::seconds(20));
    }
}

// No bus address and no bus in the runtime folder: no bus is started for the display (the bus
// library would run dbus-launch, found on PATH, whose bus would outlive the program).
TEST_F(LauncherTest, WithoutABusAddressNoBusIsStarted)
{
    put_reporting_program();
    auto tools = folder / "tools";
    std::filesystem::create_directories(tools);
    auto marker = folder / "dbus-launch-ran";
    {
        std::ofstream script(tools / "dbus-launch");
        script << "#!/bin/sh\ntouch '" << marker.string() << "'\nexit 1\n";
    }
    std::filesystem::permissions(tools / "dbus-launch", std::filesystem::perms::owner_all);
    auto ended = launch_with({}, { "PATH=" + tools.string() + ":/usr/bin:/bin", "DISPLAY=:97",
        "HOME=" + folder.string(), "XDG_RUNTIME_DIR=" + (folder / "runtime").string() });
    EXPECT_EQ(ended.status, 7) << ended.standard_error;
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(ended.standard_output, "bus: unix:path=" + (folder / "runtime" / "velka-no-session-bus").string() + "\n");
}

// With the bus answering, the program is handed the session's address unchanged.
TEST_F(LauncherTest, ABusThatAnswersIsHandedToTheProgram)
{
    put_reporting_program();
    auto ended = launch({});
    EXPECT_EQ(ended.status, 7) << ended.standard_error;
    EXPECT_EQ(ended.standard_output, "bus: " + bus.address() + "\n");
}

}
