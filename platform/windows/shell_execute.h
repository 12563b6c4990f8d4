#pragma once

#include "lib/result/result.h"

#include <optional>
#include <string>

namespace velka::platform::windows_backend {

// Hands the address to its default program (ShellExecuteExW), or to the named program as its
// parameter; an existing folder opens in the file manager. Returns once the system has taken it.
Result<> open_address(std::string const& address, std::optional<std::string> const& program);

// Starts an installer with its parameters the way the shell starts a program for the user
// (ShellExecuteW, "open", SW_SHOW); succeeds when the system reports it started.
Result<> start_program(std::string const& file, std::string const& parameters);

}
