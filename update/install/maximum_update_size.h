#pragma once

#include <cstdint>

namespace velka::update::install {

// The largest update file the program downloads, and the most an update archive may unpack to.
// The whole file stays in memory from the download until the program quits, and an archive is
// written out in full to the user's temporary folder, so this is what the update server can make
// the program take of the user's memory and disk. The program's installers are some tens of MiB;
// 512 MiB leaves room for ten times that and still fits any machine that runs the program.
inline constexpr std::uint64_t maximum_update_size = std::uint64_t(512) << 20;

}
