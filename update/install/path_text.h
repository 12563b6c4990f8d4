#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velka::update::install {

// Paths cross into libarchive, the command line and the launcher as UTF-8 text.
inline std::string utf8_text(std::filesystem::path const& path)
{
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path path_from_utf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}
