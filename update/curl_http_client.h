#pragma once

#include "lib/result/result.h"
#include "update/http_client.h"

#include <filesystem>
#include <memory>
#include <string>

namespace velka::update {

// The HTTP client on libcurl. Redirects are followed (to http and https, or to https alone as the
// request says); TLS checks follow each request's settings, against the system's roots plus an
// optional extra certificate.
class CurlHttpClient final : public HttpClient {
public:
    // The certificate file, when not empty, is read once here; a file that cannot be read fails.
    static Result<std::unique_ptr<CurlHttpClient>> create(std::filesystem::path const& trust_certificate);
    ~CurlHttpClient() override;
    CurlHttpClient(CurlHttpClient const&) = delete;
    CurlHttpClient& operator=(CurlHttpClient const&) = delete;

    Result<> get(HttpRequest const& request, HttpResponseHandler& handler) override;

private:
    CurlHttpClient() = default;

    // The extra certificate in PEM, preceded by the system's roots when they come from no
    // directory; empty without an extra certificate.
    std::string m_ca_bundle;
    // The directory of the system's roots that is searched besides the extra certificate.
    std::string m_ca_directory;
    // Set when the system's roots come from the operating system's store instead of a file.
    bool m_native_roots { false };
};

}
