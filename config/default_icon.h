#pragma once

#include <cstdint>
#include <span>

namespace velka::config {

// The program's icon as a PNG file built into the executable; empty when the build had none.
std::span<std::uint8_t const> default_icon_png();

}
