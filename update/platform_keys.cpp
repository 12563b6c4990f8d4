/*
 * Builds manifest lookup keys by joining names with hyphens: `linux`, `x86_64` and a kind named
 * `deb` give `linux-x86_64-deb`, then `linux-x86_64`.
 */
#include "update/platform_keys.h"

namespace velka::update {

std::vector<std::string> platform_keys(std::string_view os_name, std::string_view arch, std::optional<install::InstallerKind> kind)
{
    auto base = std::string(os_name) + '-' + std::string(arch);
    std::vector<std::string> keys;
    if (kind)
        keys.push_back(base + '-' + std::string(install::installer_kind_name(*kind)));
    keys.push_back(base);
    return keys;
}

}
