/*
 * Parses, prints and orders semantic versions. Parsing cuts the build part and then the
 * pre-release part off the end, so that only the three dotted numbers remain. Both identifier
 * lists go through one parser, whose kind argument decides about leading zeros. Ordering goes from
 * the numbers to the two lists, and stops at the first difference.
 */
#include "lib/semver/semver.h"

#include <algorithm>

namespace velka::semver {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_character(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// True for an empty text, so the parsers test for emptiness themselves.
bool is_numeric(std::string_view identifier)
{
    return std::all_of(identifier.begin(), identifier.end(), is_digit);
}

Result<std::uint64_t> parse_number(std::string_view text, std::string_view what)
{
    if (text.empty() || !is_numeric(text))
        return failure(std::string(what) + " is not a number");
    if (text.size() > 1 && text.front() == '0')
        return failure(std::string(what) + " has a leading zero");
    std::uint64_t value = 0;
    for (char c : text) {
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. With
        // 1844674407370955161 read so far, a next digit of 5 just reaches UINT64_MAX and is
        // accepted, while 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return failure(std::string(what) + " is too large");
        value = value * 10 + digit;
    }
    return value;
}

enum class Kind {
    PreRelease,
    Build,
};

// Succeeds with at least one identifier. Empty ones fail, so a bare "-" or "+", a doubled dot and
// a trailing dot are all errors.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, Kind kind)
{
    std::vector<std::string> identifiers;
    std::string_view rest = text;
    while (true) {
        auto dot = rest.find('.');
        auto identifier = rest.substr(0, dot);
        if (identifier.empty())
            return failure("empty identifier");
        if (!std::all_of(identifier.begin(), identifier.end(), is_identifier_character))
            return failure("invalid character in identifier");
        // "rc.01" fails as a pre-release but passes as build metadata; "01a" passes as both
        // because it is not numeric.
        if (kind == Kind::PreRelease && identifier.size() > 1 && identifier.front() == '0' && is_numeric(identifier))
            return failure("numeric pre-release identifier has a leading zero");
        identifiers.emplace_back(identifier);
        if (dot == std::string_view::npos)
            return identifiers;
        rest.remove_prefix(dot + 1);
    }
}

std::string join(std::vector<std::string> const& identifiers)
{
    std::string text;
    for (auto const& identifier : identifiers) {
        if (!text.empty())
            text += '.';
        text += identifier;
    }
    return text;
}

// Numeric identifiers compare by value and rank below alphanumeric ones, which compare as ASCII
// text. Equal values written differently (build metadata allows "01") fall back to the text so
// that only identical identifiers compare equal.
std::strong_ordering compare_identifier(std::string const& a, std::string const& b)
{
    bool a_numeric = is_numeric(a);
    bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        // Without leading zeros, the longer number is the larger, and equal lengths sort as text.
        // Nothing is converted, so identifiers of any length compare without overflow. "9" ranks
        // below "10" by length, and "0" becomes empty, below every other number.
        auto a_digits = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
        auto b_digits = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
        if (auto order = a_digits.size() <=> b_digits.size(); order != 0)
            return order;
        if (auto order = a_digits.compare(b_digits) <=> 0; order != 0)
            return order;
        // Reached when the values are equal: "01" sorts before "1" as text.
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric)
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(std::vector<std::string> const& a, std::vector<std::string> const& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (auto order = compare_identifier(a[i], b[i]); order != 0)
            return order;
    }
    // When one list begins with the whole of the other, the shorter ranks lower: "alpha" before
    // "alpha.1".
    return a.size() <=> b.size();
}

}

Result<Version> Version::parse(std::string_view text)
{
    Version version;
    // The plus is handled before the hyphen because build identifiers may contain hyphens: in
    // "1.0.0+a-b" the hyphen starts no pre-release.
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        version.build = TRY(parse_identifiers(text.substr(plus + 1), Kind::Build));
        text = text.substr(0, plus);
    }
    // The first hyphen separates; later ones belong to the identifiers, so "1.0.0-rc-1" has the
    // pre-release "rc-1".
    auto hyphen = text.find('-');
    if (hyphen != std::string_view::npos) {
        version.pre_release = TRY(parse_identifiers(text.substr(hyphen + 1), Kind::PreRelease));
        text = text.substr(0, hyphen);
    }
    auto first_dot = text.find('.');
    if (first_dot == std::string_view::npos)
        return failure("expected major.minor.patch");
    auto second_dot = text.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos)
        return failure("expected major.minor.patch");
    version.major = TRY(parse_number(text.substr(0, first_dot), "major version"));
    // For "1.20.3" the dots are at 1 and 4, so the length is 4 - 1 - 1 = 2.
    version.minor = TRY(parse_number(text.substr(first_dot + 1, second_dot - first_dot - 1), "minor version"));
    version.patch = TRY(parse_number(text.substr(second_dot + 1), "patch version"));
    return version;
}

std::string Version::to_string() const
{
    auto text = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    if (!pre_release.empty())
        text += '-' + join(pre_release);
    if (!build.empty())
        text += '+' + join(build);
    return text;
}

std::strong_ordering operator<=>(Version const& a, Version const& b)
{
    if (auto order = a.major <=> b.major; order != 0)
        return order;
    if (auto order = a.minor <=> b.minor; order != 0)
        return order;
    if (auto order = a.patch <=> b.patch; order != 0)
        return order;
    // Handled apart because the list comparison would rank an empty list lowest, placing 1.0.0
    // below 1.0.0-rc.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto order = compare_identifiers(a.pre_release, b.pre_release); order != 0)
        return order;
    // Here the empty list does rank lowest: 1.0.0 comes before 1.0.0+1.
    return compare_identifiers(a.build, b.build);
}

}
