#pragma once

#include "lib/result/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace velka::platform::windows_backend {

// The DER bytes of the first certificate in a PEM file, as a server presents them. A file that
// cannot be read or holds no certificate fails.
Result<std::vector<std::uint8_t>> read_pem_certificate(std::filesystem::path const& file);

// The DER bytes of the first certificate in a PEM text; none when the text holds none (the
// system's error code then tells why).
std::optional<std::vector<std::uint8_t>> der_of_pem(std::string_view pem);

}
