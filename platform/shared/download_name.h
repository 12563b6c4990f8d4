#pragma once

#include "lib/result/result.h"

#include <functional>
#include <string>
#include <string_view>

namespace velka::platform {

// The name a download is saved under when the page suggests nothing usable.
inline constexpr char const fallback_download_name[] = "descarga";

// The page's suggested file name made fit to be a single file in the downloads folder: path
// separators and control characters become "_", leading dots and spaces go (no hidden files,
// no "." or ".."), trailing dots and spaces go, and an over-long name is cut to a length every
// file system takes, keeping its extension. What is left empty becomes the fallback name.
std::string safe_download_name(std::string_view suggested);

// "name.ext" for 0, otherwise "name (number).ext"; a name without an extension gets the number
// at its end.
std::string numbered_download_name(std::string_view safe_name, unsigned number);

// The first of the safe name, "name (1)", "name (2)", ... that is not taken; fails when every
// candidate up to a bound is.
Result<std::string> free_download_name(std::string_view suggested, std::function<bool(std::string const&)> const& taken);

}
