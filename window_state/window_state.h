#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace velka::window_state {

// One window's place, size and look, in physical pixels of the virtual screen.
struct WindowState {
    // Inner (client-area) size.
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    // Outer position, and what it was before the last recorded move.
    std::int32_t x { 0 };
    std::int32_t y { 0 };
    std::int32_t prev_x { 0 };
    std::int32_t prev_y { 0 };
    bool maximized { false };
    bool visible { true };
    bool decorated { true };
    bool fullscreen { false };

    bool operator==(WindowState const&) const = default;
    // A record equal to the default one counts as no saved state.
    bool is_default() const { return *this == WindowState {}; }
};

using WindowStateMap = std::map<std::string, WindowState, std::less<>>;

// Which parts of the state are restored, tracked and saved.
enum class StateFlags : std::uint32_t {
    None = 0,
    Size = 1,
    Position = 2,
    Maximized = 4,
    Visible = 8,
    Decorations = 16,
    Fullscreen = 32,
    All = 63,
};

constexpr StateFlags operator|(StateFlags a, StateFlags b)
{
    return static_cast<StateFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

constexpr bool has_any(StateFlags flags, StateFlags wanted)
{
    return (static_cast<std::uint32_t>(flags) & static_cast<std::uint32_t>(wanted)) != 0;
}

}
