#pragma once

#include "lib/semver/semver.h"
#include "update/install/installer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::update {

// The fixed facts about the running program that the updater works from. The program fills it
// once from its build settings and the operating system; tests fill it by hand.
struct ProgramFacts {
    semver::Version running_version;
    std::string os_name;
    std::string arch;
    // The installer kind that the packaging step recorded in the program.
    std::optional<install::InstallerKind> package_kind;
    std::string product_name;
    // The program's command-line arguments without the first one (the program's own path).
    std::vector<std::string> arguments;
    // Empty when the operating system could not tell; an updater cannot be created then.
    std::optional<std::filesystem::path> executable_path;
    // A PEM certificate trusted in addition to the system's roots; empty for none.
    std::filesystem::path trust_certificate;
};

}
