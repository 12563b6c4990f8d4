#pragma once

#include "lib/result/result.h"

#include <string>

namespace velka::platform::windows_backend {

// The system's own description of an error code (GetLastError, an HRESULT), with the number.
std::string system_error_text(unsigned long code);

// A failure that says what was being done and why the system refused it.
Failure system_failure(std::string const& what, unsigned long code);

}
