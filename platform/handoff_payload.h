#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velka::platform {

// The kinds of hand-off that a later launch may send to the first instance. The numbers are part
// of the contract between two instances, also between two versions of the program.
enum class HandoffKind : std::uint32_t {
    // Working directory and arguments joined by "|", ended by a NUL byte; older programs send it.
    BarSeparated = 1542,
    // Working directory, then a NUL byte before each argument; what this program sends.
    NulSeparated = 1543,
};

// The largest payload the receiver reads; a larger one is ignored, as a malformed one is. A
// Windows command line holds at most 32,767 UTF-16 units, at most 96 KiB as UTF-8, and a working
// directory as much again; a Linux one rarely nears its 2 MiB of arguments and environment
// together. 1 MiB is far above any real launch of a program that takes no options, and keeps
// a foreign sender from making the first instance copy and split megabytes.
inline constexpr std::size_t max_handoff_payload_bytes = 1024 * 1024;

// What the receiver answers for every hand-off it was given, handled or ignored.
inline constexpr std::uint32_t handoff_answer = 1;

struct Handoff {
    std::string working_directory;
    std::vector<std::string> arguments;
    bool operator==(Handoff const&) const = default;
};

// The payload of the NUL-separated form. Bytes that are not UTF-8 become U+FFFD.
std::vector<std::uint8_t> encode_handoff(std::string_view working_directory, std::vector<std::string> const& arguments);

// Reads a payload of either form; empty for a kind that the receiver ignores and for a payload
// over max_handoff_payload_bytes.
std::optional<Handoff> decode_handoff(std::uint32_t kind, std::span<std::uint8_t const> payload);

}
