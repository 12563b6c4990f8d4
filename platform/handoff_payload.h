#pragma once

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

// What the receiver answers for every hand-off it was given, handled or ignored.
inline constexpr std::uint32_t handoff_answer = 1;

struct Handoff {
    std::string working_directory;
    std::vector<std::string> arguments;
    bool operator==(Handoff const&) const = default;
};

// The payload of the NUL-separated form. Bytes that are not UTF-8 become U+FFFD.
std::vector<std::uint8_t> encode_handoff(std::string_view working_directory, std::vector<std::string> const& arguments);

// Reads a payload of either form; empty for a kind that the receiver ignores.
std::optional<Handoff> decode_handoff(std::uint32_t kind, std::span<std::uint8_t const> payload);

}
