#pragma once

#include "lib/result/result.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace velka::platform::windows_backend {

// The DER bytes of the first certificate in a PEM file, as a server presents them. A file that
// cannot be read or holds no certificate fails.
Result<std::vector<std::uint8_t>> read_pem_certificate(std::filesystem::path const& file);

}
