#pragma once

#include "platform/app.h"
#include "update/install/launcher.h"

namespace velka::update {

// Starts an installer the way this system does it: a Debian package is handed to the desktop's
// default program for its type, the system's package installer. Windows installers are the
// Windows backend's to start.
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
