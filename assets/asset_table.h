#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::assets {

// One file of the built-in assets: its key ("/" + path inside the assets folder) and its bytes
// compressed with Brotli.
struct AssetEntry {
    std::string key;
    std::vector<std::uint8_t> compressed;
};

// The inline-script policy sources of one HTML document.
struct DocumentHashes {
    std::string key;
    std::vector<std::string> inline_script_hashes;
};

// The built-in assets, fixed for the life of the process and read without a lock.
class AssetTable {
public:
    AssetTable(std::vector<AssetEntry> entries, std::vector<std::string> script_hashes, std::vector<DocumentHashes> documents);

    // The decompressed bytes, or nothing for a key that is not in the table or an entry that does
    // not decompress. Nothing is cached: every call decodes anew.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

    std::vector<std::string> keys() const;

    // The script hash list followed by the document's inline-script list, or the script hash
    // list alone for a key with no list of its own.
    std::vector<std::string> hashes_for(std::string_view key) const;

private:
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> m_entries;
    std::vector<std::string> m_script_hashes;
    std::map<std::string, std::vector<std::string>, std::less<>> m_inline_script_hashes;
};

// The table made from the built-in assets folder when the program was built.
AssetTable builtin_asset_table();

}
