/*
 * Plays a bus that accepts clients and then stops answering, for tests of how a client copes with
 * waiting. A thread started by the constructor accepts connections one after another, takes each
 * through the authentication exchange if asked to, and keeps it open in silence. The destructor
 * wakes that thread, joins it and only then closes the connections.
 */
#pragma once

#include <atomic>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velka::unit_tests {

// A unix socket that takes connections as a bus would and then falls silent: either at once,
// before the authentication, or after it, so that the bus's greeting is never answered.
class SilentBus {
public:
    enum class Silence {
        BeforeAuthentication,
        AfterAuthentication,
    };

    SilentBus(std::string path, Silence silence)
        : m_path(std::move(path))
        , m_silence(silence)
    {
        ::unlink(m_path.c_str());
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays null-terminated.
        m_path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 16) != 0)
            return;
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: shutting the listener down makes a waiting accept return, without which
    // the join would not end. The peers are closed after the join because the thread adds to that
    // list without a lock.
    ~SilentBus()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
        for (int peer : m_peers)
            ::close(peer);
        ::unlink(m_path.c_str());
    }
    SilentBus(SilentBus const&) = delete;
    SilentBus& operator=(SilentBus const&) = delete;

    std::string address() const { return "unix:path=" + m_path; }
    // May be polled while the thread runs, since the counter is atomic.
    int connections() const { return m_connections; }

private:
    void serve()
    {
        while (true) {
            int peer = ::accept(m_listener, nullptr, nullptr);
            if (peer < 0)
                return;
            // Kept open on purpose: a closed socket would give the client an end of stream at once
            // instead of silence.
            m_peers.push_back(peer);
            ++m_connections;
            if (m_silence == Silence::AfterAuthentication)
                authenticate(peer);
        }
    }
    // The client's side of the exchange: a bare AUTH asks for the mechanisms, AUTH EXTERNAL is
    // accepted, and after BEGIN nothing more is said.
    static void authenticate(int peer)
    {
        // One read may bring half a line or several, so the rest waits here: "AU" followed by
        // "TH\r\n" still makes one AUTH.
        std::string pending;
        char buffer[512];
        while (true) {
            auto got = ::read(peer, buffer, sizeof buffer);
            if (got <= 0)
                return;
            pending.append(buffer, got);
            std::size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                // A client sends a zero byte ahead of its first command; it would otherwise keep
                // that line from matching.
                line.erase(0, line.find_first_not_of('\0'));
                std::string answer;
                if (line == "AUTH")
                    answer = "REJECTED EXTERNAL\r\n";
                else if (line.starts_with("AUTH "))
                    answer = "OK 0123456789abcdef0123456789abcdef\r\n";
                else if (line.starts_with("NEGOTIATE_UNIX_FD"))
                    answer = "AGREE_UNIX_FD\r\n";
                else if (line == "BEGIN")
                    return;
                // A line that is not known gets no answer, and the exchange goes on.
                if (!answer.empty() && ::write(peer, answer.data(), answer.size()) < 0)
                    return;
            }
        }
    }

    std::string m_path;
    Silence m_silence;
    int m_listener { -1 };
    std::thread m_thread;
    std::vector<int> m_peers;
    std::atomic<int> m_connections { 0 };
};

}
