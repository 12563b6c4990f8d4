#pragma once

#include "lib/result/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velka::platform {

struct HttpHeader {
    std::string name;
    std::string value;
};

// Looks a header up by name, ignoring letter case; the first one wins.
std::optional<std::string_view> find_header(std::vector<HttpHeader> const& headers, std::string_view name);

enum class CertificateCheck {
    Verify,
    AcceptInvalid,
};

enum class HostnameCheck {
    Verify,
    AcceptInvalid,
};

enum class RedirectSchemes {
    HttpOrHttps,
    HttpsOnly,
};

// When a transfer counts as stalled: a window of `window` that brings fewer than `minimum_bytes`
// (a response's head counts as enough), however long the transfer as a whole may take.
struct StallRule {
    std::chrono::milliseconds window;
    std::uint64_t minimum_bytes { 1 };
};

struct HttpRequest {
    std::string url;
    // A client follows no redirect to a scheme outside these.
    RedirectSchemes redirects { RedirectSchemes::HttpOrHttps };
    std::vector<HttpHeader> headers;
    std::string user_agent;
    CertificateCheck certificates { CertificateCheck::Verify };
    HostnameCheck hostnames { HostnameCheck::Verify };
    std::optional<std::chrono::milliseconds> timeout;
    // A request that stalls fails with "the transfer stalled".
    std::optional<StallRule> stall;
    std::optional<std::string> proxy;
};

// The final response's address, status line and headers, after any redirect.
struct HttpHead {
    // Where the final response came from; the check refuses a manifest whose address it cannot
    // tell to be https.
    std::string url;
    unsigned status { 0 };
    std::string reason;
    std::vector<HttpHeader> headers;
};

enum class BodyAction {
    Read,
    Skip,
};

// Receives one response: the head once, then the body chunk by chunk unless the head was
// answered with Skip. A failure returned from on_body ends the transfer with that failure.
class HttpResponseHandler {
public:
    virtual ~HttpResponseHandler() = default;
    virtual BodyAction on_head(HttpHead const& head) = 0;
    virtual Result<> on_body(std::span<std::uint8_t const> chunk) = 0;
};

// A GET request over HTTP(S). The result is a failure when no response came (no connection, TLS
// refused, time-out) or when the body could not be read to its end; a handler that saw the head
// can tell the two apart. Skipping the body is not a failure.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual Result<> get(HttpRequest const& request, HttpResponseHandler& handler) = 0;
};

// What a client trusts besides the system's roots: one certificate, accepted in place of a chain
// to those roots only when the named host presents exactly it.
struct HttpClientTrust {
    // A PEM file; none when empty.
    std::filesystem::path certificate;
    std::string host;
};

// The system's HTTP client, defined by each backend. A certificate file that cannot be read fails.
// The client is used on the thread that made it.
Result<std::unique_ptr<HttpClient>> create_http_client(HttpClientTrust const& trust);

}
