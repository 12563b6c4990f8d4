/*
 * Strict Base64 decoding and line splitting, which the key and signature parsers apply in turn to
 * peel their nested text layers.
 */
#include "lib/minisign/base64.h"

#include <sodium.h>

namespace velka::minisign {

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text)
{
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    char const* end = nullptr;
    // When given an end pointer, sodium stops at the first foreign character and still reports
    // success, so the end must also be compared with the end of the text.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
            sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        return failure("invalid base64");
    bytes.resize(length);
    return bytes;
}

// The views point into the text, which must outlive them. Empty lines are kept, but a final line
// feed adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto newline = text.find('\n');
        auto line = text.substr(0, newline);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (newline == std::string_view::npos)
            break;
        text.remove_prefix(newline + 1);
    }
    return lines;
}

}
