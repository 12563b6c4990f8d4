#pragma once

#include "platform/app.h"
#include "update/install/launcher.h"

namespace velka::update {

// Starts an installer the way this system does it, through the platform: ShellExecuteW on
// Windows, the desktop's default program for a Debian package on Linux.
class SystemLauncher final : public update::install::Launcher {
public:
    explicit SystemLauncher(platform::App app)
        : m_app(std::move(app))
    {
    }

    Result<> launch(update::install::InstallerCommand const&) override;

private:
    platform::App m_app;
};

}
