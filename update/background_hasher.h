#pragma once

#include "lib/minisign/file_hash.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>

namespace velka::update {

// Hashes a download on a thread of its own while the rest of it arrives, so that verifying a
// prehashed signature after the last chunk costs no pass over the file. Ranges are hashed in the
// order they were given and must stay in place until drain() or finish() returns; ranges still
// queued when the hasher is destroyed are dropped.
class BackgroundHasher {
public:
    BackgroundHasher();
    ~BackgroundHasher();
    BackgroundHasher(BackgroundHasher const&) = delete;
    BackgroundHasher& operator=(BackgroundHasher const&) = delete;

    void hash(std::span<std::uint8_t const> bytes);
    // Waits until every range given so far is hashed, for instance before the memory moves.
    void drain();
    minisign::FileHash finish();

private:
    void run();
    void stop();

    minisign::FileHasher m_hasher;
    std::mutex m_queue_lock;
    std::condition_variable m_queue_changed;
    std::deque<std::span<std::uint8_t const>> m_queue;
    bool m_hashing { false };
    bool m_stopping { false };
    std::thread m_thread;
};

}
