#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace velka::facilities {

// The records that shown notifications keep for a click, by the order they were shown in, bounded
// in bytes: past the bound the oldest are forgotten (a click on one of them then finds nothing),
// so that a page cannot grow the host by showing notifications that are never answered. Any
// thread may use it.
class KeptRecords {
public:
    explicit KeptRecords(std::size_t max_bytes)
        : m_max_bytes(max_bytes)
    {
    }

    // Keeps a record and says under which number; forgets the oldest ones that no longer fit.
    std::uint64_t keep(std::string record);
    std::optional<std::string> find(std::uint64_t number) const;
    // The record is no longer needed: its notification can no longer be clicked.
    void forget(std::uint64_t number);

    std::size_t bytes() const;

private:
    std::size_t const m_max_bytes;
    mutable std::mutex m_records_lock;
    std::map<std::uint64_t, std::string> m_records;
    std::size_t m_bytes { 0 };
    std::uint64_t m_next_number { 0 };
};

}
