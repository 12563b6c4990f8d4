/*
 * Stores records under increasing numbers, with one mutex guarding the map, the byte total and the
 * next number.
 */
#include "facilities/kept_records.h"

namespace velka::facilities {

std::uint64_t KeptRecords::keep(std::string record)
{
    std::scoped_lock guard(m_records_lock);
    m_bytes += record.size();
    auto const number = m_next_number++;
    m_records.emplace(number, std::move(record));
    // Numbers only grow, so the map's first entry is the oldest. With a bound of 100, holding 60
    // and adding 50 makes 110; dropping the 60 leaves 50. A record above the bound evicts even
    // itself.
    while (m_bytes > m_max_bytes) {
        auto oldest = m_records.begin();
        m_bytes -= oldest->second.size();
        m_records.erase(oldest);
    }
    return number;
}

std::optional<std::string> KeptRecords::find(std::uint64_t number) const
{
    std::scoped_lock guard(m_records_lock);
    auto found = m_records.find(number);
    return found == m_records.end() ? std::nullopt : std::optional(found->second);
}

void KeptRecords::forget(std::uint64_t number)
{
    std::scoped_lock guard(m_records_lock);
    // An evicted number is no longer found, so its bytes are not subtracted twice.
    if (auto found = m_records.find(number); found != m_records.end()) {
        m_bytes -= found->second.size();
        m_records.erase(found);
    }
}

std::size_t KeptRecords::bytes() const
{
    std::scoped_lock guard(m_records_lock);
    return m_bytes;
}

}
