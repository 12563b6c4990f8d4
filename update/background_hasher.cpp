/*
 * Hands byte ranges from the calling thread to one worker through a queue. The mutex guards the
 * queue and both flags, but not m_hasher: the worker uses that while m_hashing is set, and the
 * caller only when there is no worker or after it was joined.
 */
#include "update/background_hasher.h"

#include <system_error>

namespace velka::update {

BackgroundHasher::BackgroundHasher()
{
    try {
        m_thread = std::thread([this] { run(); });
    } catch (std::system_error const&) {
        // Without a thread the ranges are hashed as they are given.
    }
}

BackgroundHasher::~BackgroundHasher() { stop(); }

void BackgroundHasher::hash(std::span<std::uint8_t const> bytes)
{
    if (!m_thread.joinable()) {
        m_hasher.update(bytes);
        return;
    }
    {
        std::lock_guard lock(m_queue_lock);
        m_queue.push_back(bytes);
    }
    m_queue_changed.notify_all();
}

void BackgroundHasher::drain()
{
    std::unique_lock lock(m_queue_lock);
    // An empty queue is not enough, since the worker takes a range out before hashing it.
    m_queue_changed.wait(lock, [this] { return m_queue.empty() && !m_hashing; });
}

minisign::FileHash BackgroundHasher::finish()
{
    // stop() clears the queue, so ranges still waiting would be missing from the hash without
    // this.
    drain();
    stop();
    return m_hasher.finish();
}

void BackgroundHasher::run()
{
    std::unique_lock lock(m_queue_lock);
    while (true) {
        m_queue_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        auto bytes = m_queue.front();
        m_queue.pop_front();
        m_hashing = true;
        // Hashing runs unlocked so that hash() can queue more ranges meanwhile.
        lock.unlock();
        m_hasher.update(bytes);
        lock.lock();
        m_hashing = false;
        m_queue_changed.notify_all();
    }
}

void BackgroundHasher::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_queue_lock);
        m_stopping = true;
        m_queue.clear();
    }
    m_queue_changed.notify_all();
    m_thread.join();
}

}
