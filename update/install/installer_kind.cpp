/*
 * Translates installer kinds to names and back by searching one shared table; names must match
 * exactly, including case.
 */
#include "update/install/installer_kind.h"

namespace velka::update::install {

namespace {

struct KindName {
    InstallerKind kind;
    std::string_view name;
};

// A new kind needs an entry here: without one its name comes back empty, and the compiler does not
// complain.
constexpr KindName kind_names[] = {
    { InstallerKind::Deb, "deb" },
    { InstallerKind::Rpm, "rpm" },
    { InstallerKind::AppImage, "appimage" },
    { InstallerKind::Msi, "msi" },
    { InstallerKind::Nsis, "nsis" },
};

}

std::string_view installer_kind_name(InstallerKind kind)
{
    for (auto const& entry : kind_names) {
        if (entry.kind == kind)
            return entry.name;
    }
    return {};
}

std::optional<InstallerKind> installer_kind_from_name(std::string_view name)
{
    for (auto const& entry : kind_names) {
        if (entry.name == name)
            return entry.kind;
    }
    return std::nullopt;
}

}
