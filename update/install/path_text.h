#pragma once

#include "lib/utf8/utf8.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace velka::update::install {

// Paths cross into libarchive, the command line, the launcher and messages as UTF-8 text, never
// through the narrow code page that path::string() uses on Windows.
inline std::string utf8_text(std::filesystem::path const& path)
{
#if defined(_WIN32)
    return utf8::from_utf16_lossy(std::wstring_view(path.native()));
#else
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
#endif
}

inline std::filesystem::path path_from_utf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}
