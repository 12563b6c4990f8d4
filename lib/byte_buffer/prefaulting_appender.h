#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

namespace velka {

// Appends to a byte vector while a thread of its own writes to the vector's spare capacity ahead
// of the appends. The first write to a fresh page of memory makes the operating system fault it
// in and clear it; for a large buffer that costs as much as the appends themselves, and the
// helper moves that work off the appending thread. Reserve the expected size first, before or
// through reserve(): when the appends outgrow the capacity, the vector grows geometrically as
// usual and the helper starts again on the new spare capacity. The helper and the appends never touch the same block of the
// buffer at the same time, so the appended bytes are never overwritten.
class PrefaultingAppender {
public:
    explicit PrefaultingAppender(std::vector<std::uint8_t>& buffer);
    ~PrefaultingAppender();
    PrefaultingAppender(PrefaultingAppender const&) = delete;
    PrefaultingAppender& operator=(PrefaultingAppender const&) = delete;

    // Throws std::bad_alloc as the vector does when it cannot grow.
    void append(std::span<std::uint8_t const> bytes);
    // Grows the vector's capacity to at least the given size, as std::vector::reserve does.
    void reserve(std::size_t capacity);

    // The size of the blocks that the helper and the appends take turns on.
    static constexpr std::size_t block_size = std::size_t(1) << 20;

private:
    void start_helper();
    void stop_helper();
    // Runs on the helper thread, which is given the storage and never reads the vector itself.
    void prefault_spare_capacity(std::uint8_t* storage, std::size_t capacity);
    void enter_block(std::size_t block);

    static constexpr std::size_t no_block = SIZE_MAX;

    std::vector<std::uint8_t>& m_buffer;
    // Both are indices of blocks counted from the start of the buffer's storage. The appending
    // thread announces the last block it is about to write to before it writes, and the helper
    // announces the block it is about to touch before it touches it; each then checks the other's
    // announcement, and sequentially consistent order guarantees that at least one of them sees
    // the conflict: the helper then skips the block, or the appending thread waits for it.
    std::atomic<std::size_t> m_appending_block { 0 };
    std::atomic<std::size_t> m_touching_block { no_block };
    std::atomic<bool> m_stopping { false };
    std::thread m_helper;
};

}
