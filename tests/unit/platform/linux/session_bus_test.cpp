#include "platform/linux/session_bus.h"
#include "tests/unit/private_session_bus.h"
#include "tests/unit/silent_bus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>

using namespace velka;
using platform::linux_backend::open_bus_at;
using platform::linux_backend::session_bus_address;

namespace {

std::filesystem::path test_folder(char const* name)
{
    auto folder = std::filesystem::path(testing::TempDir()) / (std::string("velka-bus-") + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

// A bus daemon that goes away closes the connection: the process goes on (GLib's default for the
// shared connection is to end the process), and the connection says it is closed.
TEST(SessionBus, ABusThatGoesAwayDoesNotEndTheProcess)
{
    unit_tests::PrivateSessionBus bus;
    if (bus.address().empty())
        GTEST_SKIP() << "dbus-daemon did not start";
    GDBusConnection* connection = open_bus_at(bus.address());
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(g_dbus_connection_get_exit_on_close(connection));
    EXPECT_NE(g_dbus_connection_get_unique_name(connection), nullptr);
    bus.stop();
    auto const deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!g_dbus_connection_is_closed(connection) && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(g_dbus_connection_is_closed(connection));
    // The closed signal has been delivered by now, and this process is still here to say so.
    while (g_main_context_iteration(nullptr, FALSE)) { }
    g_object_unref(connection);
}

TEST(SessionBus, ASilentBusIsGivenUpAfterTheTimeOut)
{
    using Silence = unit_tests::SilentBus::Silence;
    auto folder = test_folder("silent");
    for (auto silence : { Silence::BeforeAuthentication, Silence::AfterAuthentication }) {
        unit_tests::SilentBus silent((folder / "bus").string(), silence);
        auto const started = std::chrono::steady_clock::now();
        EXPECT_EQ(open_bus_at(silent.address(), std::chrono::milliseconds(300)), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(silent.connections(), 1);
    }
    std::filesystem::remove_all(folder);
}

// The environment's address wins; without one, only a socket that exists in the runtime folder.
TEST(SessionBus, TheAddressComesFromTheEnvironmentOrTheRuntimeFolderAlone)
{
    auto folder = test_folder("address");
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/somewhere/bus", 1);
    EXPECT_EQ(session_bus_address(), "unix:path=/somewhere/bus");

    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(session_bus_address(), std::nullopt);
    std::filesystem::create_directory(folder / "bus");
    EXPECT_EQ(session_bus_address(), std::nullopt);
    std::filesystem::remove(folder / "bus");

    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    (folder / "bus").string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    gchar* escaped = g_dbus_address_escape_value((folder / "bus").c_str());
    EXPECT_EQ(session_bus_address(), std::string("unix:path=") + escaped);
    g_free(escaped);
    ::close(listener);
    ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(folder);
}

}
