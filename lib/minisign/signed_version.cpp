/*
 * Compares the version named inside a signature's trusted comment with the one announced for an
 * update. The comment is searched for a version segment; a missing one is judged by the
 * requirement, a present one must match in either mode. The comment is taken as given, so its
 * signature has to be verified separately.
 */
#include "lib/minisign/signed_version.h"

#include "lib/semver/semver.h"

#include <optional>
#include <string>

namespace velka::minisign {

namespace {

constexpr std::string_view version_prefix = "version:";

// For "file:app\tversion:1.2.0" the first segment fails the prefix test and the second yields
// "1.2.0". The value is not trimmed.
std::optional<std::string_view> find_version_segment(std::string_view trusted_comment)
{
    while (true) {
        auto tab = trusted_comment.find('\t');
        auto segment = trusted_comment.substr(0, tab);
        if (segment.starts_with(version_prefix))
            return segment.substr(version_prefix.size());
        if (tab == std::string_view::npos)
            return std::nullopt;
        trusted_comment.remove_prefix(tab + 1);
    }
}

std::string_view without_leading_v(std::string_view text)
{
    // For an empty text or one of only "v"s the search gives npos; clamping it to the size yields
    // an empty view where substr would throw.
    return text.substr(std::min(text.find_first_not_of('v'), text.size()));
}

bool same_version(std::string_view signed_version, std::string_view announced_version)
{
    auto signed_semver = semver::Version::parse(without_leading_v(signed_version));
    auto announced_semver = semver::Version::parse(without_leading_v(announced_version));
    // Equality covers build metadata too, so 1.2.0+a and 1.2.0+b differ. If either side fails to
    // parse, the untouched texts are compared, leading "v"s included.
    if (signed_semver && announced_semver)
        return *signed_semver == *announced_semver;
    return signed_version == announced_version;
}

}

Result<> check_signed_version(std::string_view trusted_comment, std::string_view announced_version,
    SignedVersionRequirement requirement)
{
    auto signed_version = find_version_segment(trusted_comment);
    if (!signed_version) {
        if (requirement == SignedVersionRequirement::Required)
            return failure("The update signature does not name the version it was signed for.");
        return {};
    }
    if (!same_version(*signed_version, announced_version))
        return failure("The update was signed for version " + std::string(*signed_version)
            + " but the update endpoint announced version " + std::string(announced_version)
            + ". The endpoint response may have been tampered with to force installing a different release.");
    return {};
}

}
