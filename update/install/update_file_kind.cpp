#include "update/install/update_file_kind.h"

#include <algorithm>
#include <string_view>

namespace velka::update::install {

namespace {

bool starts_with(std::span<std::uint8_t const> bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), bytes.begin(),
            [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; });
}

bool is_zip(std::span<std::uint8_t const> bytes)
{
    using namespace std::string_view_literals;
    return starts_with(bytes, "PK\x03\x04"sv) || starts_with(bytes, "PK\x05\x06"sv)
        || starts_with(bytes, "PK\x07\x08"sv) || starts_with(bytes, "PK00PK\x03\x04"sv);
}

// An ar archive whose first member is "debian-binary": the first 60-byte member header holds the
// name in a 16-byte field (padded with spaces, with a '/' after it when GNU ar wrote it) and ends
// with the two bytes "`\n".
bool is_debian_package(std::span<std::uint8_t const> bytes)
{
    constexpr std::string_view ar_magic = "!<arch>\n";
    constexpr std::size_t header_size = 60;
    if (bytes.size() < ar_magic.size() + header_size || !starts_with(bytes, ar_magic))
        return false;
    auto header = bytes.subspan(ar_magic.size(), header_size);
    if (header[58] != '`' || header[59] != '\n')
        return false;
    std::string_view name(reinterpret_cast<char const*>(header.data()), 16);
    name.remove_suffix(name.size() - (name.find_last_not_of(' ') + 1));
    if (name.ends_with('/'))
        name.remove_suffix(1);
    return name == "debian-binary";
}

}

Result<UpdateFileKind> recognise_update_file(std::span<std::uint8_t const> bytes, DebianPackages debian_packages)
{
    using namespace std::string_view_literals;
    if (is_zip(bytes))
        return UpdateFileKind::Zip;
    if (starts_with(bytes, "MZ"sv))
        return UpdateFileKind::Nsis;
    if (starts_with(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv))
        return UpdateFileKind::Msi;
    if (debian_packages == DebianPackages::Recognised && is_debian_package(bytes))
        return UpdateFileKind::Deb;
    return failure("invalid updater binary format");
}

}
