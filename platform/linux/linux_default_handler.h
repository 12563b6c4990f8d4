#pragma once

#include "lib/result/result.h"

#include <optional>
#include <string>

namespace velka::platform::linux_backend {

// Hands the address to the desktop's default handler (GIO), or to the named program as its
// argument; an existing folder opens in the file manager, an existing file in the default
// program for its type.
Result<> open_address(std::string const& address, std::optional<std::string> const& program);

}
