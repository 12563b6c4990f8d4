#pragma once

#include "lib/result/result.h"
#include "platform/http_client.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace velka::platform::linux_backend {

// The HTTP client on libsoup, which the web view brings into the process anyway. Redirects are
// followed here, one request at a time, so that each hop's scheme is checked before anything is
// sent to it. The system's roots are trusted, and besides them the trust's one certificate, for
// its host alone.
class SoupHttpClient final : public HttpClient {
public:
    static Result<std::unique_ptr<SoupHttpClient>> create(HttpClientTrust const& trust);
    ~SoupHttpClient() override;
    SoupHttpClient(SoupHttpClient const&) = delete;
    SoupHttpClient& operator=(SoupHttpClient const&) = delete;

    // Runs on a session and main context of the calling thread's own, made for this request:
    // the updater calls from a worker of the async runtime, and the main context is the window's.
    Result<> get(HttpRequest const& request, HttpResponseHandler& handler) override;

private:
    SoupHttpClient(GTlsCertificate* trusted_certificate, std::string trusted_host, GTlsDatabase* system_roots);

    // Null without an extra certificate; read once, shared read-only by the requests.
    GTlsCertificate* m_trusted_certificate;
    std::string m_trusted_host;
    // The system's roots, read for this client alone. Null where the system's bundle is not where
    // GnuTLS is built to find it; the TLS backend's own default database serves then.
    GTlsDatabase* m_system_roots;
};

}
