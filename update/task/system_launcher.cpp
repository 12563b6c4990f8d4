#include "update/task/system_launcher.h"

namespace velka::update {

Result<> SystemLauncher::launch(update::install::InstallerCommand const& command)
{
    if (command.kind != update::install::InstallerKind::Deb)
        return failure("this system cannot start that kind of installer");
    return m_app.open_with_default_handler(command.file);
}

}
