/*
 * Turns the host of a URL into its serialized form. parse_host sends bracketed input to the IPv6
 * parser, only checks and percent-encodes an opaque host, and takes a special host through
 * percent-decoding, domain_to_ascii and then the test for an IPv4 address. That order matters,
 * since decoding and mapping can produce the dots and digits that make an address. The later steps
 * can also be called on their own by code that must not percent-decode.
 */
#include "lib/urlpattern/host.h"

#include "lib/urlpattern/percent_encoding.h"
#include "lib/urlpattern/punycode.h"
#include "lib/urlpattern/unicode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace velka::urlpattern {

// U+0000 is compared separately because a view built from a literal ends at its first NUL.
bool is_forbidden_host_code_point(char32_t c)
{
    return c == 0 || c == 0x09 || c == 0x0A || c == 0x0D || std::u32string_view(U" #/:<>?@[\\]^|").find(c) != std::u32string_view::npos;
}

bool is_forbidden_domain_code_point(char32_t c)
{
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == U'%' || c == 0x7F;
}

namespace {

// Returns at least one part, which lets callers use back() unchecked: "" gives one empty part and
// "1.2." gives "1", "2" and "". The parts are views into text and must not outlive it.
std::vector<std::u32string_view> split(std::u32string_view text, char32_t separator)
{
    std::vector<std::u32string_view> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::u32string_view::npos ? std::u32string_view::npos : end - start));
        if (end == std::u32string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Reads "0x1F" as hexadecimal 31 and "017" as octal 15. Once the prefix is gone no digit is
// required, so "0x" is 0, while "08" has no value because 8 is not an octal digit.
std::optional<uint64_t> parse_ipv4_number(std::u32string_view input)
{
    if (input.empty())
        return {};
    uint64_t radix = 10;
    if (input.size() >= 2 && input[0] == U'0' && (input[1] == U'x' || input[1] == U'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == U'0') {
        input.remove_prefix(1);
        radix = 8;
    }
    uint64_t value = 0;
    for (char32_t c : input) {
        uint64_t digit;
        if (is_ascii_digit(c))
            digit = c - U'0';
        else if (radix == 16 && is_ascii_hex_digit(c))
            digit = ascii_lower(c) - U'a' + 10;
        else
            return {};
        if (digit >= radix)
            return {};
        // Anything beyond 32 bits fails later; saturating keeps the arithmetic defined.
        value = std::min<uint64_t>(value * radix + digit, uint64_t(1) << 40);
    }
    return value;
}

}

// One trailing dot is ignored, so "1.2.3.4." counts. A last label of digits counts even when it is
// no valid number: "a.08" is thereby sent to parse_ipv4 and fails there instead of passing as a
// domain.
bool ends_in_a_number(std::u32string_view input)
{
    auto parts = split(input, U'.');
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    auto last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit))
        return true;
    return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::u32string_view input)
{
    auto parts = split(input, U'.');
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return failure("Invalid IPv4 address");
    std::vector<uint64_t> numbers;
    for (auto part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number)
            return failure("Invalid IPv4 address");
        numbers.push_back(*number);
    }
    for (size_t index = 0; index + 1 < numbers.size(); ++index) {
        if (numbers[index] > 255)
            return failure("Invalid IPv4 address");
    }
    // The last number fills the bytes the others leave over: it must be below 256 as the fourth of
    // four, but may reach 2^24 - 1 in "127.1", which has two.
    if (numbers.back() >= (uint64_t(1) << (8 * (5 - numbers.size()))))
        return failure("Invalid IPv4 address");
    uint64_t address = numbers.back();
    for (size_t index = 0; index + 1 < numbers.size(); ++index)
        address += numbers[index] << (8 * (3 - index));
    std::string result;
    for (int shift = 24; shift >= 0; shift -= 8) {
        result += std::to_string((address >> shift) & 0xFF);
        if (shift > 0)
            result.push_back('.');
    }
    return result;
}

namespace {

// piece_index is the next piece to fill and compress the index just after a "::", which itself
// takes up one piece. Pieces are stored from the left as they are read and moved into place at the
// end.
Result<std::array<uint16_t, 8>> parse_ipv6(std::u32string_view input)
{
    std::array<uint16_t, 8> address {};
    size_t piece_index = 0;
    std::optional<size_t> compress;
    size_t pointer = 0;
    auto at = [&](size_t index) -> char32_t { return index < input.size() ? input[index] : 0; };
    auto hex_value = [](char32_t c) -> uint16_t { return static_cast<uint16_t>(is_ascii_digit(c) ? c - U'0' : ascii_lower(c) - U'a' + 10); };
    auto invalid = [] { return failure("Invalid IPv6 address"); };
    if (at(pointer) == U':') {
        if (at(pointer + 1) != U':')
            return invalid();
        pointer += 2;
        compress = ++piece_index;
    }
    while (pointer < input.size()) {
        if (piece_index == 8)
            return invalid();
        if (at(pointer) == U':') {
            if (compress)
                return invalid();
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        uint16_t value = 0;
        size_t length = 0;
        while (length < 4 && pointer < input.size() && is_ascii_hex_digit(at(pointer))) {
            value = static_cast<uint16_t>(value * 0x10 + hex_value(at(pointer)));
            ++pointer;
            ++length;
        }
        if (at(pointer) == U'.') {
            if (length == 0)
                return invalid();
            pointer -= length;
            if (piece_index > 6)
                return invalid();
            size_t numbers_seen = 0;
            while (pointer < input.size()) {
                std::optional<uint16_t> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == U'.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return invalid();
                }
                if (!is_ascii_digit(at(pointer)))
                    return invalid();
                while (is_ascii_digit(at(pointer))) {
                    uint16_t number = static_cast<uint16_t>(at(pointer) - U'0');
                    // A second digit after a leading 0 is refused, so "01" fails while "0" is
                    // fine.
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return invalid();
                    else
                        ipv4_piece = static_cast<uint16_t>(*ipv4_piece * 10 + number);
                    if (*ipv4_piece > 255)
                        return invalid();
                    ++pointer;
                }
                address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            if (numbers_seen != 4)
                return invalid();
            break;
        }
        if (at(pointer) == U':') {
            ++pointer;
            if (pointer >= input.size())
                return invalid();
        } else if (pointer < input.size()) {
            return invalid();
        }
        address[piece_index++] = value;
    }
    // The pieces read after the "::" are swapped to the end, last one first, and zeros take their
    // place. For "::1" compress is 1 and piece_index 2, so one swap moves the 1 from piece 1 to
    // piece 7.
    if (compress) {
        size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return invalid();
    }
    return address;
}

std::string serialize_ipv6(std::array<uint16_t, 8> const& address)
{
    std::optional<size_t> compress;
    // Starting at 1 keeps a single zero piece from being shortened; the strict comparison below
    // lets the first of two equally long runs win.
    size_t longest = 1;
    for (size_t start = 0; start < 8;) {
        size_t end = start;
        while (end < 8 && address[end] == 0)
            ++end;
        if (end - start > longest) {
            longest = end - start;
            compress = start;
        }
        start = end == start ? start + 1 : end;
    }
    std::string output = "[";
    static constexpr char hex[] = "0123456789abcdef";
    bool ignore_zero = false;
    for (size_t index = 0; index < 8; ++index) {
        if (ignore_zero && address[index] == 0)
            continue;
        ignore_zero = false;
        // A piece before the run has already written its own ":", so one more completes the "::";
        // at index 0 both are needed. The rest of the run is then skipped.
        if (compress == index) {
            output += index == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        std::string piece;
        uint16_t value = address[index];
        do {
            piece.insert(piece.begin(), hex[value & 0xF]);
            value = static_cast<uint16_t>(value >> 4);
        } while (value != 0);
        output += piece;
        if (index != 7)
            output.push_back(':');
    }
    output.push_back(']');
    return output;
}

// The Latin-1 capitals lie 0x20 below their small letters; 0xD7 in the middle of them is the
// multiplication sign and stays.
char32_t lower_letter(char32_t c)
{
    if (c < 0x80)
        return ascii_lower(c);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    return c;
}

}

Result<std::string> domain_to_ascii(std::u32string_view domain, DomainCheck check)
{
    std::u32string mapped;
    for (char32_t c : domain) {
        // The ideographic and full-width full stops separate labels as "." does.
        if (c == 0x3002 || c == 0xFF0E || c == 0xFF61)
            c = U'.';
        // Soft hyphens and zero-width joiners are removed by the mapping.
        if (c == 0xAD || c == 0x200B || c == 0x2060 || c == 0xFEFF)
            continue;
        mapped.push_back(lower_letter(c));
    }
    std::string result;
    // Splitting comes after the mapping, so that the other full stops separate labels and a label
    // left with ASCII only is not Punycode-encoded.
    auto labels = split(mapped, U'.');
    for (size_t index = 0; index < labels.size(); ++index) {
        auto label = labels[index];
        if (index > 0)
            result.push_back('.');
        bool ascii = std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
        if (ascii) {
            result += utf8::encode(label);
            continue;
        }
        result += "xn--" + punycode_encode(label);
    }
    if (result.empty())
        return failure("Invalid domain");
    // Checked on the finished text: Punycode copies a label's ASCII characters as they are, so a
    // forbidden one shows up here from either kind of label.
    for (unsigned char c : result) {
        if (check == DomainCheck::ForbiddenDomainCodePoints ? is_forbidden_domain_code_point(c) : is_forbidden_host_code_point(c))
            return failure("Invalid domain");
    }
    return result;
}

Result<std::string> parse_host(std::u32string_view input, HostKind kind)
{
    if (!input.empty() && input[0] == U'[') {
        if (input.back() != U']' || input.size() < 2)
            return failure("Invalid IPv6 address");
        return serialize_ipv6(TRY(parse_ipv6(input.substr(1, input.size() - 2))));
    }
    // An opaque host is neither lower-cased nor read as IPv4, so "127.1" stays as it is.
    if (kind == HostKind::Opaque) {
        for (char32_t c : input) {
            if (is_forbidden_host_code_point(c))
                return failure("Invalid host");
        }
        return percent_encode(input, PercentEncodeSet::C0Control);
    }
    // Decoding works on UTF-8 bytes, so a character may be spread over several escapes.
    // "ex%41mple.com" becomes "exAmple.com" here and "example.com" in the next step.
    auto domain = utf8::decode_lossy(percent_decode(utf8::encode(input)));
    auto ascii_domain = TRY(domain_to_ascii(domain));
    auto ascii_code_points = utf8::decode_lossy(ascii_domain);
    if (ends_in_a_number(ascii_code_points))
        return parse_ipv4(ascii_code_points);
    return ascii_domain;
}

}
