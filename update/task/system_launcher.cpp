/*
 * Forwards an installer's file and parameters to the platform's app object.
 */
#include "update/task/system_launcher.h"

namespace velka::update {

Result<> SystemLauncher::launch(update::install::InstallerCommand const& command)
{
    return m_app.start_installer(command.file, command.parameters);
}

}
