#pragma once

#include "lib/bounded_json/json_document.h"
#include "lib/result/result.h"
#include "lib/rfc3339/rfc3339.h"
#include "lib/semver/semver.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velka::update {

struct PlatformEntry {
    std::string url;
    std::string signature;
};

// An update manifest as the update server announces a release. Either `platforms` is present and
// is the only source of entries, or the flat `url` and `signature` serve every platform.
struct Manifest {
    semver::Version version;
    std::optional<std::string> notes;
    std::optional<rfc3339::DateTime> pub_date;
    std::optional<std::map<std::string, PlatformEntry>> platforms;
    std::optional<PlatformEntry> flat;
};

// Reads the object form or the six-element list form (version, notes, pub_date, platforms, url,
// signature). A member named twice anywhere makes the manifest invalid.
Result<Manifest> read_manifest(bounded_json::JsonDocument const& document);

// Parses an update server's answer as JSON, within the nesting a manifest has any use for.
Result<bounded_json::JsonDocument> parse_manifest_document(std::string_view text);

// Parses the text as JSON first; for callers that have no document of their own.
Result<Manifest> read_manifest_text(std::string_view text);

struct ChosenEntry {
    std::string key;
    PlatformEntry entry;
};

// The entry for the first key that the manifest serves.
Result<ChosenEntry> choose_platform_entry(Manifest const& manifest, std::vector<std::string> const& keys);

}
