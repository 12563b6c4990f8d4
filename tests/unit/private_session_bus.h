#pragma once

#include <gio/gio.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace velka::unit_tests {

// A private session bus of its own, so that a test sees no other program.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        int output[2];
        if (::pipe(output) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::close(output[0]);
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1", nullptr);
            ::_exit(127);
        }
        ::close(output[1]);
        char line[512] = {};
        FILE* stream = ::fdopen(output[0], "r");
        if (stream && std::fgets(line, sizeof line, stream))
            m_address = std::string(line, std::strcspn(line, "\n"));
        if (stream)
            std::fclose(stream);
    }
    ~PrivateSessionBus() { stop(); }
    // Ends the bus daemon, which closes every connection to it.
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    PrivateSessionBus(PrivateSessionBus const&) = delete;
    PrivateSessionBus& operator=(PrivateSessionBus const&) = delete;

    // A new connection, owned by the caller; its replies and signals go to the calling
    // thread's default context.
    GDBusConnection* connect() const
    {
        return g_dbus_connection_new_for_address_sync(m_address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    std::string const& address() const { return m_address; }

private:
    pid_t m_pid { -1 };
    std::string m_address;
};

}
