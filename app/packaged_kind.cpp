#include "app/packaged_kind.h"
#include "app/build_settings.h"

#include <algorithm>
#include <array>

namespace velka::app {

static constexpr std::array<std::string_view, 5> known_installer_kinds { "deb", "rpm", "appimage", "msi", "nsis" };

std::optional<std::string_view> installer_kind_from_record(std::string_view recorded)
{
    // The answer points into the table, never into the caller's text, so it lives as long as
    // the program.
    auto kind = std::ranges::find(known_installer_kinds, recorded);
    if (kind == known_installer_kinds.end())
        return std::nullopt;
    return *kind;
}

std::optional<std::string_view> packaged_installer_kind()
{
    return installer_kind_from_record(build::package_kind);
}

}
