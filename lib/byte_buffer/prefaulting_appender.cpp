#include "lib/byte_buffer/prefaulting_appender.h"

#include <algorithm>
#include <system_error>

namespace velka {

namespace {

// The smallest page size of the systems this runs on; touching more often than a larger page
// size needs costs nothing worth counting.
std::size_t const page_size = 4096;

// Below this much spare capacity a helper thread costs more than the faults it saves.
std::size_t const smallest_prefault = 4 * PrefaultingAppender::block_size;

}

PrefaultingAppender::PrefaultingAppender(std::vector<std::uint8_t>& buffer)
    : m_buffer(buffer)
{
    start_helper();
}

PrefaultingAppender::~PrefaultingAppender() { stop_helper(); }

void PrefaultingAppender::append(std::span<std::uint8_t const> bytes)
{
    if (bytes.empty())
        return;
    auto end = m_buffer.size() + bytes.size();
    if (end > m_buffer.capacity()) {
        // Growing moves the storage, which the helper must not be writing to any more.
        stop_helper();
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
        start_helper();
        return;
    }
    enter_block((end - 1) / block_size);
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

void PrefaultingAppender::reserve(std::size_t capacity)
{
    if (capacity <= m_buffer.capacity())
        return;
    stop_helper();
    m_buffer.reserve(capacity);
    start_helper();
}

void PrefaultingAppender::enter_block(std::size_t block)
{
    if (block <= m_appending_block.load(std::memory_order_relaxed))
        return;
    m_appending_block.store(block);
    // The helper may have begun a block that the appends now reach; it is short, so wait for it.
    while (true) {
        auto touching = m_touching_block.load();
        if (touching == no_block || touching > block)
            return;
        std::this_thread::yield();
    }
}

void PrefaultingAppender::start_helper()
{
    if (m_buffer.capacity() - m_buffer.size() < smallest_prefault)
        return;
    m_stopping.store(false);
    m_touching_block.store(no_block);
    // The block of the next append is the appending thread's own: the helper starts after it.
    m_appending_block.store(m_buffer.size() / block_size);
    try {
        m_helper = std::thread([this, storage = m_buffer.data(), capacity = m_buffer.capacity()] {
            prefault_spare_capacity(storage, capacity);
        });
    } catch (std::system_error const&) {
        // Without a helper the appending thread faults the pages in itself.
    }
}

void PrefaultingAppender::stop_helper()
{
    if (!m_helper.joinable())
        return;
    m_stopping.store(true);
    m_helper.join();
}

void PrefaultingAppender::prefault_spare_capacity(std::uint8_t* storage, std::size_t capacity)
{
    auto block = m_appending_block.load() + 1;
    while (block * block_size < capacity && !m_stopping.load(std::memory_order_relaxed)) {
        m_touching_block.store(block);
        auto appending = m_appending_block.load();
        if (appending >= block) {
            m_touching_block.store(no_block);
            block = appending + 1;
            continue;
        }
        auto end = std::min(capacity, (block + 1) * block_size);
        for (auto offset = block * block_size; offset < end; offset += page_size)
            static_cast<std::uint8_t volatile*>(storage)[offset] = 0;
        m_touching_block.store(no_block);
        ++block;
    }
}

}
