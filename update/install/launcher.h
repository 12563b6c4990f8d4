#pragma once

#include "lib/result/result.h"
#include "update/install/installer_command.h"

namespace velka::update::install {

// Starts an installer the way the operating system starts programs for the user. Each platform
// implements it: an NSIS setup program or msiexec with its parameters on Windows, a Debian
// package opened with the desktop's default handler for its type on Linux.
class Launcher {
public:
    virtual ~Launcher() = default;

    // Succeeds once the installer is running.
    virtual Result<> launch(InstallerCommand const&) = 0;
};

}
