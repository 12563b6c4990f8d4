#pragma once

#include "update/install/install_request.h"
#include "update/install/installer_kind.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::update::install {

// What the launcher starts: the file with its parameters joined into one text, both in UTF-8.
// For an MSI package the file is msiexec and the package is among the parameters.
struct InstallerCommand {
    InstallerKind kind;
    std::string file;
    std::string parameters;

    bool operator==(InstallerCommand const&) const = default;
};

// Escapes one program argument for an NSIS setup program's command line. The special characters
// are all ASCII, so walking UTF-8 bytes gives the same text as walking UTF-16 units.
std::string escape_nsis_argument(std::string_view argument);

// Escapes one program argument for the inside of msiexec's LAUNCHAPPARGS property value, where a
// doubled double quote stands for one.
std::string escape_msi_argument(std::string_view argument);

std::vector<std::string> nsis_parameters(InstallRequest const&);
std::vector<std::string> msi_parameters(std::filesystem::path const& package, InstallRequest const&);

// system_root is the value of the environment variable SYSTEMROOT, if it is set.
InstallerCommand build_installer_command(InstallerKind, std::filesystem::path const& installer, InstallRequest const&,
    std::optional<std::string> const& system_root);

}
