#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velka::utf8 {

// Case mapping of the ASCII letters alone. In UTF-8 text every other byte belongs to a non-ASCII
// character and stays as it is, so the result is still the same text wherever it was valid.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool ascii_equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

inline std::string ascii_lowercase(std::string_view text)
{
    std::string lowered(text);
    for (auto& c : lowered)
        c = ascii_lower(c);
    return lowered;
}

}
