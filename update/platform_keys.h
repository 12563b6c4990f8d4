#pragma once

#include "update/program_facts.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::update {

// The keys looked up in a manifest's `platforms`, most specific first: os-arch-kind when the
// packaged kind is known, then os-arch.
std::vector<std::string> platform_keys(std::string_view os_name, std::string_view arch, std::optional<install::InstallerKind> kind);

}
