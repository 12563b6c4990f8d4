/*
 * Encodes one label by writing its ASCII code points first and then, for each other code point, a
 * variable-length number that tells how far to advance before inserting it. The outer loop takes
 * these code points in ascending order, and adapt retunes bias after each insertion. A hyphen
 * follows the ASCII part, so a label of ASCII alone ends in one.
 */
#include "lib/urlpattern/punycode.h"

#include <cstdint>

namespace velka::urlpattern {

namespace {

constexpr uint32_t base = 36;
constexpr uint32_t t_min = 1;
constexpr uint32_t t_max = 26;
constexpr uint32_t skew = 38;
constexpr uint32_t damp = 700;
constexpr uint32_t initial_bias = 72;
constexpr uint32_t initial_n = 128;

char encode_digit(uint32_t digit)
{
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

uint32_t adapt(uint32_t delta, uint32_t points, bool first)
{
    delta = first ? delta / damp : delta / 2;
    delta += delta / points;
    uint32_t k = 0;
    while (delta > ((base - t_min) * t_max) / 2) {
        delta /= base - t_min;
        k += base;
    }
    return k + (base - t_min + 1) * delta / (delta + skew);
}

}

std::string punycode_encode(std::u32string_view label)
{
    std::string output;
    for (char32_t c : label) {
        if (c < 0x80)
            output.push_back(static_cast<char>(c));
    }
    uint32_t basic_count = static_cast<uint32_t>(output.size());
    uint32_t handled = basic_count;
    if (basic_count > 0)
        output.push_back('-');
    uint32_t n = initial_n;
    uint64_t delta = 0;
    uint32_t bias = initial_bias;
    while (handled < label.size()) {
        // One above the highest code point; as long as handled < label.size(), some code point of
        // at least n is left to lower it.
        uint32_t next = 0x110000;
        for (char32_t c : label) {
            if (c >= n && c < next)
                next = c;
        }
        delta += uint64_t(next - n) * (handled + 1);
        n = next;
        for (char32_t c : label) {
            if (c < n)
                ++delta;
            if (c != n)
                continue;
            // For "bücher", delta is (252 - 128) * 6 + 1 = 745, and its digits 10, 21 and 0 give
            // "bcher-kva".
            uint64_t q = delta;
            for (uint32_t k = base;; k += base) {
                uint32_t t = k <= bias ? t_min : k >= bias + t_max ? t_max : k - bias;
                if (q < t)
                    break;
                output.push_back(encode_digit(static_cast<uint32_t>(t + (q - t) % (base - t))));
                q = (q - t) / (base - t);
            }
            output.push_back(encode_digit(static_cast<uint32_t>(q)));
            bias = adapt(static_cast<uint32_t>(delta), handled + 1, handled == basic_count);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return output;
}

}
