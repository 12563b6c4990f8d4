#pragma once

#include "platform/linux/linux_instance_channel.h"
#include "tests/unit/private_session_bus.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace velka::unit_tests {

// An instance channel on a new connection to the private bus.
inline std::shared_ptr<platform::linux_backend::LinuxInstanceChannel> channel_on(PrivateSessionBus const& bus)
{
    GDBusConnection* connection = bus.connect();
    EXPECT_NE(connection, nullptr);
    auto channel = platform::linux_backend::LinuxInstanceChannel::create(connection);
    g_object_unref(connection);
    return channel;
}

// Runs a main context of its own on a thread, as the first instance's main loop runs its
// receiver; the channel must be made and exported from that thread's context.
class FirstInstanceThread {
public:
    explicit FirstInstanceThread(PrivateSessionBus const& bus)
        : m_context(g_main_context_new())
        , m_loop(g_main_loop_new(m_context, FALSE))
    {
        g_main_context_push_thread_default(m_context);
        channel = channel_on(bus);
        g_main_context_pop_thread_default(m_context);
    }
    ~FirstInstanceThread()
    {
        g_main_loop_quit(m_loop);
        if (m_thread.joinable())
            m_thread.join();
        g_main_context_push_thread_default(m_context);
        channel.reset();
        g_main_context_pop_thread_default(m_context);
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }
    FirstInstanceThread(FirstInstanceThread const&) = delete;
    FirstInstanceThread& operator=(FirstInstanceThread const&) = delete;

    Result<> listen(platform::HandoffReceiver receiver)
    {
        g_main_context_push_thread_default(m_context);
        auto listened = channel->listen(std::move(receiver));
        g_main_context_pop_thread_default(m_context);
        return listened;
    }
    void run()
    {
        m_thread = std::thread([this] {
            g_main_context_push_thread_default(m_context);
            g_main_loop_run(m_loop);
            g_main_context_pop_thread_default(m_context);
        });
    }

    std::shared_ptr<platform::linux_backend::LinuxInstanceChannel> channel;

private:
    GMainContext* m_context;
    GMainLoop* m_loop;
    std::thread m_thread;
};

}
