#pragma once

#include "lib/result/result.h"
#include "window_state/window_state.h"

#include <string>
#include <string_view>

namespace velka::window_state {

inline constexpr char const window_state_file_name[] = ".window-state.json";

// The state file's text: an object of window labels, each with the ten members of its record
// in their fixed order, indented by two spaces per level, with no line break after the end.
std::string write_window_state_file(WindowStateMap const&);

// Reads the state file's text. Each window is either an object with the ten members, each once
// (other members are ignored), or an array of the ten values in order; numbers must be integers
// that fit the member; the later of two equal labels counts; only white space may follow.
Result<WindowStateMap> read_window_state_file(std::string_view text);

}
