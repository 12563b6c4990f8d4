#pragma once

#include "lib/rfc3339/rfc3339.h"
#include "platform/http_client.h"
#include "update/install/install_request.h"
#include "update/updater_settings.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velka::update {

// The transfer of a manifest or an update file has no limit in length, but a server that stops
// sending cannot hold a worker for the run: a request ends when a window of this stall time brings
// fewer than the minimum of bytes (a response's head counts as enough). Two minutes ride out a
// network that drops and comes back, and a kilobyte in two minutes (under 9 bytes a second) is
// far below any connection that could bring an update, yet ends a server that sends a byte now
// and then to keep its connection open.
inline constexpr std::chrono::minutes update_stall_time { 2 };
inline constexpr std::uint64_t update_stall_minimum_bytes = 1024;

// How the updater talks to the update server beyond its settings; nothing of it but the stall rule
// is set in the program, and a record carries it from the check to the download.
struct RequestOptions {
    std::vector<platform::HttpHeader> headers;
    std::string user_agent;
    std::optional<std::chrono::milliseconds> timeout;
    platform::StallRule stall { update_stall_time, update_stall_minimum_bytes };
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
