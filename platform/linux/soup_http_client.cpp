#include "platform/linux/soup_http_client.h"
#include "platform/shared/http_client_rules.h"
#include "platform/shared/transfer_stall.h"

#include <libsoup/soup.h>
#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace velka::platform::linux_backend {

namespace {

// How libsoup itself parses the addresses it requests.
constexpr auto http_uri_flags = GUriFlags(SOUP_HTTP_URI_FLAGS);

// Where Debian's GnuTLS reads the system's trusted roots from.
constexpr char const system_roots_bundle[] = "/etc/ssl/certs/ca-certificates.crt";

struct GObjectUnref {
    void operator()(void* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GUriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

std::string take_message(GError* error)
{
    std::string message = error && error->message ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

std::string text_of(GUri* uri)
{
    char* text = g_uri_to_string(uri);
    std::string result(text ? text : "");
    g_free(text);
    return result;
}

// Makes a fresh main context the calling thread's default while a request runs, so that libsoup
// attaches nothing to the main context of the window.
class ThreadContext {
public:
    ThreadContext()
        : m_context(g_main_context_new())
    {
        g_main_context_push_thread_default(m_context);
    }
    ~ThreadContext()
    {
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    ThreadContext(ThreadContext const&) = delete;
    ThreadContext& operator=(ThreadContext const&) = delete;

private:
    GMainContext* m_context;
};

// Cancels the request when its time is up or its transfer stalls. It waits on a thread of its
// own: the synchronous reads block the requesting thread, which runs no main loop that could fire
// a timer.
class Watchdog {
public:
    using Clock = std::chrono::steady_clock;

    Watchdog(std::optional<std::chrono::milliseconds> timeout, std::optional<StallRule> stall, GCancellable* cancellable)
    {
        if (!timeout && !stall)
            return;
        auto const start = Clock::now();
        if (timeout)
            m_end = start + *timeout;
        if (stall)
            m_stall.emplace(*stall, start);
        m_watch = std::jthread([this, cancellable](std::stop_token stop) {
            std::unique_lock lock(m_progress_lock);
            while (!m_ended) {
                m_wake.wait_until(lock, stop, next_check(), [] { return false; });
                if (stop.stop_requested())
                    return;
                auto const now = Clock::now();
                if (m_end && now >= *m_end)
                    m_ended = "the request timed out";
                else if (m_stall && m_stall->stalled(now))
                    m_ended = transfer_stalled_message;
            }
            g_cancellable_cancel(cancellable);
        });
    }

    void note_head()
    {
        std::lock_guard lock(m_progress_lock);
        if (m_stall)
            m_stall->note_head();
    }

    void note_bytes(std::size_t count)
    {
        std::lock_guard lock(m_progress_lock);
        if (m_stall)
            m_stall->note_bytes(count);
    }

    // Why the request was cancelled, if it was.
    std::optional<std::string> ended()
    {
        std::lock_guard lock(m_progress_lock);
        return m_ended ? std::optional<std::string>(m_ended) : std::nullopt;
    }

private:
    Clock::time_point next_check() const
    {
        if (m_end && (!m_stall || *m_end < m_stall->window_end()))
            return *m_end;
        return m_stall->window_end();
    }

    std::mutex m_progress_lock;
    std::condition_variable_any m_wake;
    std::optional<Clock::time_point> m_end;
    std::optional<TransferStall> m_stall;
    char const* m_ended { nullptr };
    // Last, so that it is stopped and joined before the members it uses go.
    std::jthread m_watch;
};

struct CertificatePolicy {
    GTlsCertificate* trusted_certificate;
    std::string_view trusted_host;
    CertificateCheck certificates;
    HostnameCheck hostnames;
    GCancellable* cancellable;
    // Set when a resumed TLS session brought a certificate that this request would not accept.
    bool refused_resumed { false };

    // A certificate with faults is accepted only for faults the request tolerates: any but a
    // wrong name when certificates are not checked, a wrong name when names are not, and an
    // unknown issuer when the trusted host presents exactly the trusted certificate, as a
    // self-signed one gives.
    bool accepts(SoupMessage* message, GTlsCertificate* peer, GTlsCertificateFlags errors) const
    {
        unsigned tolerated = 0;
        if (certificates == CertificateCheck::AcceptInvalid)
            tolerated |= ~unsigned(G_TLS_CERTIFICATE_BAD_IDENTITY);
        if (hostnames == HostnameCheck::AcceptInvalid)
            tolerated |= G_TLS_CERTIFICATE_BAD_IDENTITY;
        char const* host = g_uri_get_host(soup_message_get_uri(message));
        if (trusted_certificate && host && trusted_host == host && g_tls_certificate_is_same(peer, trusted_certificate))
            tolerated |= G_TLS_CERTIFICATE_UNKNOWN_CA;
        return (unsigned(errors) & ~tolerated) == 0;
    }
};

gboolean accept_certificate(SoupMessage* message, GTlsCertificate* peer, GTlsCertificateFlags errors, gpointer policy)
{
    return static_cast<CertificatePolicy const*>(policy)->accepts(message, peer, errors);
}

// The TLS layer resumes a session of an earlier connection to the same server without checking
// the certificate again, and without asking "accept-certificate", whatever that connection's
// request accepted. So each handshake's certificate is checked once more for this request
// before the request goes out.
void check_handshake(SoupMessage* message, GSocketClientEvent event, GIOStream* connection, gpointer data)
{
    if (event != G_SOCKET_CLIENT_TLS_HANDSHAKED || !G_IS_TLS_CLIENT_CONNECTION(connection))
        return;
    auto& policy = *static_cast<CertificatePolicy*>(data);
    auto* tls = G_TLS_CONNECTION(connection);
    GTlsCertificate* peer = g_tls_connection_get_peer_certificate(tls);
    GObjectPtr<GTlsDatabase> database(g_tls_backend_get_default_database(g_tls_backend_get_default()));
    auto errors = G_TLS_CERTIFICATE_GENERIC_ERROR;
    if (peer && database) {
        errors = g_tls_database_verify_chain(database.get(), peer, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
            g_tls_client_connection_get_server_identity(G_TLS_CLIENT_CONNECTION(connection)), nullptr,
            G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
    }
    if (!peer || !policy.accepts(message, peer, errors)) {
        policy.refused_resumed = true;
        g_cancellable_cancel(policy.cancellable);
    }
}

// GLib hands the scheme over in lower case.
bool scheme_allowed(GUri* uri, RedirectSchemes schemes)
{
    return redirect_scheme_allowed(g_uri_get_scheme(uri), schemes);
}

Result<GUriPtr> request_address(std::string const& url)
{
    GError* error = nullptr;
    GUriPtr uri(g_uri_parse(url.c_str(), http_uri_flags, &error));
    if (!uri)
        return failure("invalid URL " + url + ": " + take_message(error));
    if (!scheme_allowed(uri.get(), RedirectSchemes::HttpOrHttps) || !g_uri_get_host(uri.get()))
        return failure("the address " + url + " is not an http or https address");
    return uri;
}

GObjectPtr<SoupSession> make_session(HttpRequest const& request)
{
    GObjectPtr<SoupSession> session(soup_session_new());
    // Bodies arrive as sent, like the Content-Length that announces them.
    soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
    if (!request.user_agent.empty())
        soup_session_set_user_agent(session.get(), request.user_agent.c_str());
    if (request.proxy) {
        GObjectPtr<GProxyResolver> resolver(g_simple_proxy_resolver_new(request.proxy->c_str(), nullptr));
        soup_session_set_proxy_resolver(session.get(), resolver.get());
    }
    return session;
}

GObjectPtr<SoupMessage> make_message(GUri* address, HttpRequest const& request, CertificatePolicy& policy)
{
    GObjectPtr<SoupMessage> message(soup_message_new_from_uri(SOUP_METHOD_GET, address));
    soup_message_set_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    auto* headers = soup_message_get_request_headers(message.get());
    for (auto const& header : request.headers)
        soup_message_headers_append(headers, header.name.c_str(), header.value.c_str());
    g_signal_connect(message.get(), "accept-certificate", G_CALLBACK(accept_certificate), &policy);
    g_signal_connect(message.get(), "network-event", G_CALLBACK(check_handshake), &policy);
    return message;
}

// Where a response sends the request on; none for a final response.
char const* redirect_target(SoupMessage* message)
{
    switch (soup_message_get_status(message)) {
    case SOUP_STATUS_MOVED_PERMANENTLY:
    case SOUP_STATUS_FOUND:
    case SOUP_STATUS_SEE_OTHER:
    case SOUP_STATUS_TEMPORARY_REDIRECT:
    case SOUP_STATUS_PERMANENT_REDIRECT:
        return soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    default:
        return nullptr;
    }
}

HttpHead head_of(SoupMessage* message)
{
    HttpHead head;
    head.url = text_of(soup_message_get_uri(message));
    head.status = soup_message_get_status(message);
    char const* reason = soup_message_get_reason_phrase(message);
    head.reason = reason ? reason : "";
    soup_message_headers_foreach(
        soup_message_get_response_headers(message),
        [](char const* name, char const* value, gpointer headers) {
            static_cast<std::vector<HttpHeader>*>(headers)->push_back({ name, value });
        },
        &head.headers);
    return head;
}

// The length the body must have; none for a chunked body or one that ends with the connection.
std::optional<goffset> announced_length(SoupMessage* message)
{
    auto* headers = soup_message_get_response_headers(message);
    if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH)
        return std::nullopt;
    return soup_message_headers_get_content_length(headers);
}

// libsoup ends the body quietly when the connection closes before the announced length.
Result<> read_body(GInputStream* body, std::optional<goffset> announced, HttpResponseHandler& handler, Watchdog& watchdog,
    GCancellable* cancellable)
{
    std::vector<std::uint8_t> buffer(http_receive_buffer_size);
    goffset received = 0;
    for (;;) {
        // The buffer is filled before it is handed on: the stream gives a TLS record or so per
        // read, and a handler's cost per chunk would otherwise slow a fast transfer. Each read
        // counts as progress at once, however long the buffer takes to fill.
        std::size_t filled = 0;
        while (filled < buffer.size()) {
            GError* error = nullptr;
            gssize count = g_input_stream_read(body, buffer.data() + filled, buffer.size() - filled, cancellable, &error);
            if (count < 0)
                return failure(take_message(error));
            if (count == 0)
                break;
            watchdog.note_bytes(std::size_t(count));
            filled += std::size_t(count);
        }
        if (filled > 0)
            TRY(handler.on_body(std::span(buffer.data(), filled)));
        received += goffset(filled);
        if (filled < buffer.size())
            break;
    }
    if (announced && received != *announced)
        return failure("the response ended after " + std::to_string(received) + " of the " + std::to_string(*announced) + " bytes it announced");
    return {};
}

}

Result<std::unique_ptr<SoupHttpClient>> SoupHttpClient::create(HttpClientTrust const& trust)
{
    GTlsCertificate* certificate = nullptr;
    if (!trust.certificate.empty()) {
        GError* error = nullptr;
        certificate = g_tls_certificate_new_from_file(trust.certificate.c_str(), &error);
        if (!certificate)
            return failure("cannot read the certificate file " + trust.certificate.string() + ": " + take_message(error));
    }
    // The host as a URL writes it; libsoup gives an IPv6 address without its brackets.
    std::string host = trust.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    GTlsDatabase* system_roots = g_tls_file_database_new(system_roots_bundle, nullptr);
    return std::unique_ptr<SoupHttpClient>(new SoupHttpClient(certificate, std::move(host), system_roots));
}

// Every TLS connection asks the backend for its default database when it is made, before libsoup
// can hand it a database of the session's, and the backend keeps the system's roots it builds
// then (several MiB) for the rest of the run. While a client lives, its own copy of the roots is
// the default; the process makes no other TLS connection (the web view's are in its network
// process), and the next client reads the roots again.
SoupHttpClient::SoupHttpClient(GTlsCertificate* trusted_certificate, std::string trusted_host, GTlsDatabase* system_roots)
    : m_trusted_certificate(trusted_certificate)
    , m_trusted_host(std::move(trusted_host))
    , m_system_roots(system_roots)
{
    if (m_system_roots)
        g_tls_backend_set_default_database(g_tls_backend_get_default(), m_system_roots);
}

SoupHttpClient::~SoupHttpClient()
{
    if (m_trusted_certificate)
        g_object_unref(m_trusted_certificate);
    if (m_system_roots) {
        g_tls_backend_set_default_database(g_tls_backend_get_default(), nullptr);
        g_object_unref(m_system_roots);
    }
    // The roots, parsed, were several MiB of small blocks in the calling worker's malloc arena,
    // which the C library keeps for that thread until asked to give free memory back. A client
    // lives for one update check, once per start.
    malloc_trim(0);
}

Result<> SoupHttpClient::get(HttpRequest const& request, HttpResponseHandler& handler)
{
    auto address = TRY(request_address(request.url));
    ThreadContext context;
    auto session = make_session(request);
    GObjectPtr<GCancellable> cancellable(g_cancellable_new());
    Watchdog watchdog(request.timeout, request.stall, cancellable.get());
    CertificatePolicy policy { m_trusted_certificate, m_trusted_host, request.certificates, request.hostnames, cancellable.get() };

    for (int redirects = 0;; ++redirects) {
        auto message = make_message(address.get(), request, policy);
        GError* error = nullptr;
        GObjectPtr<GInputStream> body(soup_session_send(session.get(), message.get(), cancellable.get(), &error));
        if (!body) {
            if (policy.refused_resumed) {
                g_clear_error(&error);
                return failure("the server's certificate is not trusted");
            }
            if (auto ended = watchdog.ended()) {
                g_clear_error(&error);
                return failure(*ended);
            }
            return failure(take_message(error));
        }
        watchdog.note_head();
        if (char const* location = redirect_target(message.get())) {
            if (redirects == maximum_http_redirects)
                return failure("more than " + std::to_string(maximum_http_redirects) + " redirects from " + request.url);
            GUriPtr next(g_uri_parse_relative(soup_message_get_uri(message.get()), location, http_uri_flags, &error));
            if (!next)
                return failure("invalid redirect to " + std::string(location) + ": " + take_message(error));
            if (!scheme_allowed(next.get(), request.redirects))
                return failure("the redirect to " + text_of(next.get()) + " uses a scheme that this request does not follow");
            g_input_stream_close(body.get(), nullptr, nullptr);
            address = std::move(next);
            continue;
        }
        if (handler.on_head(head_of(message.get())) == BodyAction::Skip)
            return {};
        auto read = read_body(body.get(), announced_length(message.get()), handler, watchdog, cancellable.get());
        if (!read) {
            if (auto ended = watchdog.ended())
                return failure(*ended);
        }
        return read;
    }
}

}

namespace velka::platform {

Result<std::unique_ptr<HttpClient>> create_http_client(HttpClientTrust const& trust)
{
    return TRY(linux_backend::SoupHttpClient::create(trust));
}

}
