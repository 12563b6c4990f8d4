#pragma once

#include <string>
#include <vector>

namespace velka::update::install {

// How much of its interface the installer shows.
enum class InstallMode {
    Passive,
    BasicUi,
    Quiet,
};

// Whether the installer starts the program again when it is done.
enum class Relaunch {
    No,
    Yes,
};

// What the hand-off needs to know about one update; made from the update record.
struct InstallRequest {
    std::string announced_version;
    std::string product_name;
    InstallMode install_mode { InstallMode::Passive };
    // Given to the installer as they are, with no quoting added.
    std::vector<std::string> installer_args;
    // The program's own command-line arguments, without the program's path, as UTF-8.
    std::vector<std::string> program_args;
    Relaunch relaunch { Relaunch::Yes };
};

}
