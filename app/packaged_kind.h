#pragma once

#include <optional>
#include <string_view>

namespace velka::app {

// Reads the installer kind that a packaging step recorded in the program: the name of a known
// kind, or none for an empty record or one that names no kind this program can be packaged as.
std::optional<std::string_view> installer_kind_from_record(std::string_view recorded);

// The installer kind that this build was packaged with ("deb" for the Debian package), or none
// for a plain build.
std::optional<std::string_view> packaged_installer_kind();

}
