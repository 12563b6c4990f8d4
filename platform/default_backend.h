#pragma once

#include "lib/result/result.h"
#include "platform/backend.h"

#include <memory>
#include <string>

namespace velka::platform {

// The backend of the system the program was built for. The program name becomes the class of
// its windows, which the desktop's launchers match.
Result<std::unique_ptr<Backend>> create_default_backend(std::string const& program_name);

}
