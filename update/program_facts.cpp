/*
 * Translates between package kinds and their names, both ways through one table, so a new row
 * serves both directions.
 */
#include "update/program_facts.h"

namespace velka::update {

namespace {

struct KindName {
    PackageKind kind;
    std::string_view name;
};

constexpr KindName kind_names[] = {
    { PackageKind::Deb, "deb" },
    { PackageKind::Rpm, "rpm" },
    { PackageKind::AppImage, "appimage" },
    { PackageKind::Msi, "msi" },
    { PackageKind::Nsis, "nsis" },
};

}

std::string_view package_kind_name(PackageKind kind)
{
    for (auto const& entry : kind_names) {
        if (entry.kind == kind)
            return entry.name;
    }
    // A kind without a row gives an empty name, not a failure.
    return {};
}

std::optional<PackageKind> package_kind_from_name(std::string_view name)
{
    for (auto const& entry : kind_names) {
        if (entry.name == name)
            return entry.kind;
    }
    // Names are compared exactly, so `DEB` finds nothing.
    return std::nullopt;
}

}
