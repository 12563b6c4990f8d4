/*
 * Finds the installer in an unpacked update by testing the file name extension of each top-level
 * entry and stopping at the first match.
 */
#include "update/install/installer_search.h"

#include <optional>
#include <system_error>

namespace velka::update::install {

namespace {

std::optional<InstallerKind> installer_kind_of(std::filesystem::path const& entry, DebianPackages debian_packages)
{
    auto extension = entry.extension();
    if (extension == ".exe")
        return InstallerKind::Nsis;
    if (extension == ".msi")
        return InstallerKind::Msi;
    if (extension == ".deb" && debian_packages == DebianPackages::Recognised)
        return InstallerKind::Deb;
    return std::nullopt;
}

}

Result<FoundInstaller> find_installer(std::filesystem::path const& folder, DebianPackages debian_packages)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // The error-code forms do not throw. A failed step ends the loop with error set, which lets
    // the code below tell an unreadable folder from one without an installer.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        auto const& path = entries->path();
        if (auto kind = installer_kind_of(path.filename(), debian_packages))
            return FoundInstaller { *kind, path };
    }
    if (error)
        return failure("cannot list the extracted archive: " + error.message());
    return failure("the archive holds no installer");
}

}
