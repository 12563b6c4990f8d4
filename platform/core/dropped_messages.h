#pragma once

#include <cstdint>

namespace velka::platform {

// Why the host dropped a page message.
enum class DropReason {
    // The message lacks the invocation key, or has another.
    WrongKey,
    // The key is right, but the rest is no call.
    NotACall,
};

// Reports dropped page messages on the standard error stream: one line for each of the first few
// of a reason, then one line with the count at every further power of ten, so that a page that
// posts without end cannot flood the stream.
class DroppedMessages {
public:
    void report(DropReason);
    std::uint64_t count(DropReason reason) const { return m_counts[index(reason)]; }

private:
    static constexpr int index(DropReason reason) { return reason == DropReason::WrongKey ? 0 : 1; }

    std::uint64_t m_counts[2] {};
};

}
