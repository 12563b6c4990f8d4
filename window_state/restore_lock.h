#pragma once

#include <atomic>

namespace velka::window_state {

// Held for the whole of a restore. The window events that a restore causes arrive on the same
// thread while it holds the lock, so the event handlers need a try that fails there too: a
// std::mutex may not be tried by the thread that owns it.
class RestoreLock {
public:
    void lock()
    {
        while (m_held.test_and_set(std::memory_order_acquire))
            m_held.wait(true, std::memory_order_relaxed);
    }
    bool try_lock() { return !m_held.test_and_set(std::memory_order_acquire); }
    void unlock()
    {
        m_held.clear(std::memory_order_release);
        m_held.notify_one();
    }

private:
    std::atomic_flag m_held;
};

}
