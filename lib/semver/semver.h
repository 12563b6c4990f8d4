#pragma once

#include "lib/result/result.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velka::semver {

// A semantic version (major.minor.patch[-pre-release][+build]) in its five parts. Identifiers
// are kept as the text they were written with; numeric pre-release identifiers carry no leading
// zero, build identifiers may.
struct Version {
    std::uint64_t major { 0 };
    std::uint64_t minor { 0 };
    std::uint64_t patch { 0 };
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    static Result<Version> parse(std::string_view text);

    // The canonical text: the numbers in decimal, then "-" and the pre-release identifiers, then
    // "+" and the build identifiers, each list joined by dots.
    std::string to_string() const;

    // Precedence: the numbers, then pre-release (none ranks above any), then build metadata as the
    // last tie-break, so that the order agrees with equality over all five parts.
    friend std::strong_ordering operator<=>(Version const&, Version const&);
    friend bool operator==(Version const&, Version const&) = default;
};

}
