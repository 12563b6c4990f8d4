#pragma once

#include <optional>
#include <string_view>

namespace velka::update::install {

// The kinds of installer a program can be packaged with. The packaging step records one in the
// program; the hand-off starts the ones it recognises in an update file (NSIS, MSI, Debian).
enum class InstallerKind {
    Deb,
    Rpm,
    AppImage,
    Msi,
    Nsis,
};

std::string_view installer_kind_name(InstallerKind);
// The kind a packaging record names, or none for an empty record or one that names no kind.
std::optional<InstallerKind> installer_kind_from_name(std::string_view);

}
