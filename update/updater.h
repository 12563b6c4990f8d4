#pragma once

#include "lib/result/result.h"
#include "platform/http_client.h"
#include "update/program_facts.h"
#include "update/update_record.h"
#include "update/updater_settings.h"

#include <optional>
#include <string>
#include <vector>

namespace velka::update {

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
