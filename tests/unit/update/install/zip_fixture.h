#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velka::update::install::testing {

struct ZipEntry {
    enum class Type {
        File,
        Folder,
        Link,
    };

    std::string path;
    // The file's content, or the link's target.
    std::string content;
    Type type { Type::File };
};

enum class ZipCompression {
    Deflate,
    Store,
};

// Writes a ZIP archive with libarchive's writer, storing every path exactly as given.
std::vector<std::uint8_t> make_zip(std::vector<ZipEntry> const& entries, ZipCompression = ZipCompression::Deflate);

}
