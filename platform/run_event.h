#pragma once

#include <optional>

namespace velka::platform {

enum class RunEventKind {
    // The event loop runs; the set-up step has not been called yet.
    Ready,
    // The last window is gone, or the program asked to exit: the loop is about to end.
    ExitRequested,
    // The loop has ended; delivered once, before the clean-up before exit.
    Exit,
};

// What ended the run. The user's session ending (a session manager's signal, the display going
// away) ends it the way the program's own quit does, but leaves no time for anything that would
// outlive the session.
enum class ExitCause {
    Program,
    SessionEnd,
};

struct RunEvent {
    RunEventKind kind;
    std::optional<int> exit_code;
    ExitCause cause { ExitCause::Program };
};

}
