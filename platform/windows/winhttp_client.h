#pragma once

#include "lib/result/result.h"
#include "platform/http_client.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velka::platform::windows_backend {

// The HTTP client on WinHTTP, which brings the user's proxy settings and the Windows certificate
// store. Redirects are followed here, one request at a time, so that each hop's scheme is checked
// before anything is sent to it. Every request opens its own session and connection, so that
// each connection's certificate is checked and no connection accepted under one request's rules
// serves another's.
class WinHttpClient final : public HttpClient {
public:
    static Result<std::unique_ptr<WinHttpClient>> create(HttpClientTrust const& trust);

    Result<> get(HttpRequest const& request, HttpResponseHandler& handler) override;

private:
    WinHttpClient(std::vector<std::uint8_t> trusted_certificate, std::string trusted_host);

    // The trusted certificate's DER bytes, empty without one; read once.
    std::vector<std::uint8_t> m_trusted_certificate;
    // Lower case, without the brackets of an IPv6 address.
    std::string m_trusted_host;
};

}
