#pragma once

#include "lib/rfc3339/rfc3339.h"
#include "platform/http_client.h"
#include "update/install/install_request.h"
#include "update/updater_settings.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velka::update {

// How the updater talks to the update server beyond its settings; nothing of it is set in the
// program, but a record carries it from the check to the download.
struct RequestOptions {
    std::vector<platform::HttpHeader> headers;
    std::string user_agent;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
};

// What a successful check knows about an available update; read by the download and by the
// installer hand-off.
struct UpdateRecord {
    std::string running_version;
    // The announced version in canonical form.
    std::string version;
    std::optional<rfc3339::DateTime> pub_date;
    std::optional<std::string> notes;
    // The platform key the entry was chosen by, the update file's address and its signature.
    std::string target;
    std::string download_url;
    std::string signature;
    RequestOptions request;
    UpdaterSettings settings;
    install::Relaunch relaunch { install::Relaunch::Yes };
    std::string product_name;
    std::vector<std::string> arguments;
};

}
