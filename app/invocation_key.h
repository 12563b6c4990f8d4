#pragma once

#include <string>

namespace velka::app {

// A fresh per-run key: 16 bytes from the system's cryptographic random source in Z85, 20
// characters. Every page call must carry it.
std::string make_invocation_key();

}
