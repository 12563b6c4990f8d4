#pragma once

#include "lib/result/result.h"

#include <string_view>

namespace velka::minisign {

enum class SignedVersionRequirement {
    Optional,
    Required,
};

// A trusted comment is a list of TAB-separated segments; the first one that begins with
// "version:" names the version the file was signed for. That version must be the announced one,
// compared as semantic versions (leading "v"s dropped) when both read as such, else as text.
// Without such a segment the check passes unless the requirement says otherwise.
Result<> check_signed_version(std::string_view trusted_comment, std::string_view announced_version,
    SignedVersionRequirement requirement);

}
