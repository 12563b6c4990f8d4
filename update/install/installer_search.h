#pragma once

#include "lib/result/result.h"
#include "update/install/installer_kind.h"
#include "update/install/update_file_kind.h"

#include <filesystem>

namespace velka::update::install {

struct FoundInstaller {
    InstallerKind kind;
    std::filesystem::path path;
};

// Takes, among the folder's own entries in the order the file system lists them, the first whose
// extension is exactly "exe" (NSIS) or "msi" (MSI), or "deb" where Debian packages count. Entries
// of subfolders are not looked at, and an upper-case extension does not count.
Result<FoundInstaller> find_installer(std::filesystem::path const& folder, DebianPackages);

}
