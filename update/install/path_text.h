#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velka::update::install {

// UTF-16 as UTF-8, with U+FFFD for each code unit that is not part of a valid pair: Windows keeps
// file names as UTF-16 without checking that they are valid.
template<typename CodeUnit>
std::string utf8_from_utf16(std::basic_string_view<CodeUnit> units)
{
    std::string text;
    auto put = [&text](char32_t code_point) {
        if (code_point < 0x80) {
            text += static_cast<char>(code_point);
        } else if (code_point < 0x800) {
            text += static_cast<char>(0xC0 | (code_point >> 6));
            text += static_cast<char>(0x80 | (code_point & 0x3F));
        } else if (code_point < 0x10000) {
            text += static_cast<char>(0xE0 | (code_point >> 12));
            text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code_point & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (code_point >> 18));
            text += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code_point & 0x3F));
        }
    };
    for (std::size_t i = 0; i < units.size(); ++i) {
        auto unit = static_cast<char32_t>(units[i]) & 0xFFFF;
        bool high = unit >= 0xD800 && unit <= 0xDBFF;
        bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < units.size()) {
            auto next = static_cast<char32_t>(units[i + 1]) & 0xFFFF;
            if (next >= 0xDC00 && next <= 0xDFFF) {
                put(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        put(high || low ? char32_t(0xFFFD) : unit);
    }
    return text;
}

// Paths cross into libarchive, the command line, the launcher and messages as UTF-8 text, never
// through the narrow code page that path::string() uses on Windows.
inline std::string utf8_text(std::filesystem::path const& path)
{
#if defined(_WIN32)
    return utf8_from_utf16(std::wstring_view(path.native()));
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
