#pragma once

#include "lib/bounded_json/json_document.h"
#include "lib/result/result.h"
#include "lib/rfc3339/rfc3339.h"
#include "lib/semver/semver.h"
#include "platform/http_client.h"
#include "update/program_facts.h"
#include "update/update_record.h"
#include "update/updater_settings.h"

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

// The keys looked up in a manifest's `platforms`, most specific first: os-arch-kind when the
// packaged kind is known, then os-arch.
std::vector<std::string> platform_keys(std::string_view os_name, std::string_view arch, std::optional<install::InstallerKind> kind);

struct TemplateValues {
    std::string current_version;
    std::string target;
    std::string arch;
    std::string bundle_type;
};

// Replaces the template variables of an endpoint address everywhere they occur: first their
// percent-encoded forms, which an address carries once it has been parsed, then the plain ones.
std::string apply_endpoint_template(std::string_view endpoint, TemplateValues const& values);

// The product token sent as User-Agent: the updater's name, a slash and the running version.
std::string product_token(ProgramFacts const& facts);

// One update check: the settings, the facts about the running program and the endpoints to ask,
// in order. Made for one check and dropped after it.
class Updater {
public:
    // Uses the replacement endpoints when given, else the configured ones. Fails on an empty
    // list, an endpoint that breaks the https rule, or an unknown executable path.
    static Result<Updater> create(UpdaterSettings settings, ProgramFacts facts,
        std::optional<std::vector<std::string>> replacement_endpoints = std::nullopt, RequestOptions options = {});

    // Asks the endpoints in order until one gives a manifest; answers with the update record when
    // the manifest announces a version to install, with nothing when there is none.
    Result<std::optional<UpdateRecord>> check(platform::HttpClient& client) const;

    std::vector<std::string> const& endpoints() const { return m_endpoints; }

private:
    Updater(UpdaterSettings settings, ProgramFacts facts, std::vector<std::string> endpoints, RequestOptions options);

    bool is_update(semver::Version const& announced) const;

    UpdaterSettings m_settings;
    ProgramFacts m_facts;
    std::vector<std::string> m_endpoints;
    RequestOptions m_options;
};

// The request that fetches the record's update file: the check's client settings, and Accept
// "application/octet-stream" unless the record's headers name another.
platform::HttpRequest download_request(UpdateRecord const& record);

}
