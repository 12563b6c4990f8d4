#include "assets/asset_path.h"

#include <optional>

namespace velka::assets {

namespace {

std::optional<int> hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

struct SequenceScan {
    std::size_t length;
    bool complete;
};

// Scans the UTF-8 sequence at the start of bytes: how many bytes belong to it and whether they
// make a valid character. Overlong forms, surrogates and code points above U+10FFFF never do.
SequenceScan scan_sequence(std::string_view bytes)
{
    auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80)
        return { 1, true };

    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        second_low = lead == 0xE0 ? 0xA0 : 0x80;
        second_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return { 1, false };
    }

    std::size_t matched = 1;
    while (matched < length && matched < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[matched]);
        auto low = matched == 1 ? second_low : 0x80;
        auto high = matched == 1 ? second_high : 0xBF;
        if (byte < low || byte > high)
            break;
        ++matched;
    }
    return { matched, matched == length };
}

}

std::string utf8_lossy(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    std::size_t valid_start = 0;
    std::size_t position = 0;
    while (position < bytes.size()) {
        auto scan = scan_sequence(bytes.substr(position));
        if (!scan.complete) {
            text += bytes.substr(valid_start, position - valid_start);
            text += replacement_character;
            valid_start = position + scan.length;
        }
        position += scan.length;
    }
    text += bytes.substr(valid_start);
    return text;
}

std::string percent_decode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            auto high = hex_digit(text[i + 1]);
            auto low = hex_digit(text[i + 2]);
            if (high && low) {
                bytes += static_cast<char>(*high * 16 + *low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return utf8_lossy(bytes);
}

std::string asset_key(std::string_view path)
{
    std::string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        auto segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            key += '/';
            key += segment;
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

}
