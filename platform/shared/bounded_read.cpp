/*
 * Gathers a source chunk by chunk into one string until it ends, fails or exceeds the limit.
 */
#include "platform/shared/bounded_read.h"

#include <algorithm>

namespace velka::platform {

Result<std::string> read_at_most(ReadSome const& read_some, std::size_t max_size)
{
    static constexpr std::size_t chunk = 64 * 1024;
    std::string bytes;
    while (bytes.size() <= max_size) {
        auto const before = bytes.size();
        // With max_size 10 and 10 bytes held, this asks for 1 more: getting it ends the loop in
        // failure, getting 0 returns the 10.
        bytes.resize(before + std::min(chunk, max_size + 1 - before));
        auto const count = read_some(bytes.data() + before, bytes.size() - before);
        if (!count)
            return failure(count.error());
        bytes.resize(before + *count);
        if (*count == 0)
            return bytes;
    }
    return failure("the file is larger than " + std::to_string(max_size) + " bytes");
}

}
