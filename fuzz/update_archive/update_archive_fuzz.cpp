// Arbitrary bytes as an update file: recognising its kind and reading it as a ZIP archive, with
// every entry checked and its data read to the end, must never crash.
#include "update/install/zip_archive.h"
#include "update/install/installer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::span<std::uint8_t const> bytes(data, size);
    (void)velka::update::install::recognise_update_file(bytes, velka::update::install::DebianPackages::Recognised);
    // Limits far below the real ones keep each input quick; the checks are the same.
    (void)velka::update::install::list_zip(bytes, { 16 << 20, 1000 });

    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto split = text.find('\n');
    (void)velka::update::install::check_entry_path(text.substr(0, split));
    if (split != std::string_view::npos)
        (void)velka::update::install::check_link_target(text.substr(0, split), text.substr(split + 1));
    return 0;
}
