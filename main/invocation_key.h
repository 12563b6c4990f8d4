#pragma once

#include <string>

namespace velka::program {

// A fresh per-run key: 16 bytes from the system's cryptographic random source in Z85, 20
// characters. Every page call must carry it.
std::string make_invocation_key();

}
