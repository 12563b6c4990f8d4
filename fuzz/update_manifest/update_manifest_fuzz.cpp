#include "update/check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Any bytes served as a manifest must read or fail, never crash; a manifest that reads must also
// survive the entry lookup that follows it in a check.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto manifest = velka::update::read_manifest_text(std::string_view(reinterpret_cast<char const*>(data), size));
    if (manifest) {
        auto keys = velka::update::platform_keys("linux", "x86_64", velka::update::install::InstallerKind::Deb);
        (void)velka::update::choose_platform_entry(*manifest, keys);
        (void)manifest->version.to_string();
    }
    return 0;
}
