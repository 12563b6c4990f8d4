#pragma once

namespace velka::platform {

// How a start that fails ends the program, whichever part of it failed (the launcher, the
// program before its event loop, the window definitions or the set-up step): one line on the
// standard error stream and this status.
inline constexpr int start_failure_status = 101;

// The beginning of the line for a failure the user could meet, before the error's own text.
inline constexpr char start_failure_prefix[] = "VELKA no pudo arrancar: ";

}
