#pragma once

namespace velka::platform {

// Where a system starts the program through a launcher (Linux), the program proper is a library
// that exports this one function, and the launcher calls it in its own process with its own
// command line. Its result is the process's exit status.
extern "C" using ProgramEntry = int(int argc, char** argv);
inline constexpr char program_entry_name[] = "velka_program_main";

}
