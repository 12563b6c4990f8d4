#pragma once

#include "lib/result/result.h"

#include <cstddef>
#include <functional>
#include <string>

namespace velka::platform {

// Reads up to `capacity` bytes into the buffer: how many it read, 0 at the end.
using ReadSome = std::function<Result<std::size_t>(char* buffer, std::size_t capacity)>;

// Reads a source to its end, refusing one that holds more than max_size bytes. The size is
// found by reading, one byte past the limit at most, never taken from what the system reports:
// some files report none (those of /proc) and others grow while they are read.
Result<std::string> read_at_most(ReadSome const& read_some, std::size_t max_size);

}
