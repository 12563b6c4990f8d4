#pragma once

#include "lib/result/result.h"
#include "window_state/window_state.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velka::window_state {

inline constexpr char const window_state_file_name[] = ".window-state.json";

// A state file holds a few hundred bytes for each window; anything larger than this is not one.
inline constexpr std::size_t max_state_file_size = 1 << 20;
// No window system takes a width or height beyond the signed 32-bit range, in which they all
// compute; a saved size above it is no size a window had.
inline constexpr std::int64_t max_window_side = 2147483647;
// The records nest two levels deep; members the format does not know may add a little more.
inline constexpr std::size_t max_state_file_depth = 32;

// The state file's text: an object of window labels, each with the ten members of its record
// in their fixed order, indented by two spaces per level, with no line break after the end.
std::string write_window_state_file(WindowStateMap const&);

// Reads the state file's text. Each window is either an object with the ten members, each once
// (other members are ignored), or an array of the ten values in order; numbers must be integers
// that fit the member; the later of two equal labels counts; only white space may follow.
Result<WindowStateMap> read_window_state_file(std::string_view text);

}
