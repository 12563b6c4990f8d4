#pragma once

#include "lib/result/result.h"

#include <cstddef>
#include <functional>

namespace velka::platform {

// Runs the work on a new thread with the given stack size and waits for it. Fails when the
// thread cannot be created; the error carries the operating system's description.
Result<> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}
