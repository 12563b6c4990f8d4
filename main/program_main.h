#pragma once

namespace velka::program {

// The whole run of the program, from its start-up to its end; the result is the process's exit
// status. The program takes no command-line options: a later launch relays its command line to
// the first instance, which reads it from the system.
int run();

}
