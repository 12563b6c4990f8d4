/*
 * Performs GET requests with libcurl, on a fresh easy handle per request, and turns curl's
 * callbacks into one head and a run of body chunks for the handler. create() settles how an extra
 * certificate joins the system's roots, and get() applies that choice to its handle. During the
 * transfer a Transfer on the stack of get() gathers header lines and passes the head on when the
 * first body bytes arrive. Afterwards finish() weighs curl's result code against what the handler
 * answered.
 */
#include "update/curl_http_client.h"

#include "update/install/path_text.h"

#include <curl/curl.h>

#include <fstream>
#include <sstream>

namespace velka::update {

namespace {

std::size_t const receive_buffer_size = 256 * 1024;

Result<std::string> read_text_file(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return failure("cannot read the certificate file " + install::utf8_text(path));
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Only the end sheds CR and LF, because curl hands over a header line with its line ending
    // still on it.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One transfer: collects the head of each response in a redirect chain and hands the final one
// to the handler just before its body, or at the end for a response without a body.
class Transfer {
public:
    Transfer(CURL* handle, HttpResponseHandler& handler)
        : m_handle(handle)
        , m_handler(handler)
    {
    }

    static std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* self)
    {
        // self is the Transfer that get() set as callback data. Answering with the full size tells
        // curl to go on, so a malformed header line does not end the transfer.
        static_cast<Transfer*>(self)->header_line(std::string_view(data, size * count));
        return size * count;
    }

    static std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* self)
    {
        return static_cast<Transfer*>(self)->body_data(std::span(reinterpret_cast<std::uint8_t const*>(data), size * count));
    }

    // Ends the transfer for the handler once curl has returned.
    Result<> finish(CURLcode code, char const* error_text)
    {
        if (code == CURLE_OK) {
            // A response without a body caused no data callback, so its head goes out here; after
            // a body this call does nothing.
            deliver_head();
            return {};
        }
        // A failure from on_body reaches curl only as a short write, so the handler's own error is
        // returned in place of curl's general one.
        if (!m_body_result)
            return std::move(m_body_result);
        // Skip makes body_data answer 0 on purpose, which curl reports as a write error.
        if (code == CURLE_WRITE_ERROR && m_action == BodyAction::Skip)
            return {};
        // A complete final head followed by a broken body still counts as a response.
        if (m_head_complete && (m_head.status < 300 || m_head.status >= 400))
            deliver_head();
        // curl does not fill the error buffer for each failure; the general text for the code then
        // stands in.
        return failure(std::string(*error_text ? error_text : curl_easy_strerror(code)));
    }

private:
    void header_line(std::string_view line)
    {
        // A status line opens a new response, for instance after a redirect or an interim 1xx
        // answer, so the headers of the one before are thrown away.
        if (line.starts_with("HTTP/")) {
            m_head = HttpHead {};
            m_head_complete = false;
            auto status_start = line.find(' ');
            if (status_start == std::string_view::npos)
                return;
            auto rest = line.substr(status_start + 1);
            unsigned status = 0;
            std::size_t digits = 0;
            // Reads at most three digits: "HTTP/1.1 404 Not Found" gives 404 and "Not Found",
            // "HTTP/2 200" gives 200 and an empty reason. With no digit the status stays 0.
            for (; digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9'; ++digits)
                status = status * 10 + static_cast<unsigned>(rest[digits] - '0');
            m_head.status = status;
            m_head.reason = std::string(trim(rest.substr(digits)));
            return;
        }
        // The blank line completes the head, but a redirect may still replace it, so it is not
        // delivered yet.
        if (trim(line).empty()) {
            m_head_complete = true;
            return;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        // Only the first colon splits the line, so "X: a:b" keeps the value "a:b".
        m_head.headers.push_back({ std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))) });
    }

    std::size_t body_data(std::span<std::uint8_t const> chunk)
    {
        // curl keeps back the bodies of redirects it follows, so the first data belongs to the
        // final response, whose head is complete by now.
        deliver_head();
        if (m_action == BodyAction::Skip)
            return 0;
        m_body_result = m_handler.on_body(chunk);
        // Taking fewer bytes than offered makes curl abort with CURLE_WRITE_ERROR, which finish()
        // then interprets.
        return m_body_result ? chunk.size() : 0;
    }

    void deliver_head()
    {
        if (m_head_delivered)
            return;
        m_head_delivered = true;
        char* url = nullptr;
        if (curl_easy_getinfo(m_handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
            m_head.url = url;
        m_action = m_handler.on_head(m_head);
    }

    CURL* m_handle;
    HttpResponseHandler& m_handler;
    HttpHead m_head;
    bool m_head_complete { false };
    bool m_head_delivered { false };
    // Stays at Read until the handler has answered, so finish() cannot mistake an earlier write
    // error for a skipped body.
    BodyAction m_action { BodyAction::Read };
    Result<> m_body_result;
};

}

Result<std::unique_ptr<CurlHttpClient>> CurlHttpClient::create(std::filesystem::path const& trust_certificate)
{
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return failure("the HTTP client could not start");
    // Created right after the global start, so that its destructor undoes that start even when
    // reading the certificate fails below.
    std::unique_ptr<CurlHttpClient> client(new CurlHttpClient);
    // With all members left empty, get() does not touch curl's own choice of trusted roots.
    if (trust_certificate.empty())
        return client;

    auto extra = TRY(read_text_file(trust_certificate));
    // A CA blob replaces curl's default bundle file. Where curl also knows a directory of the
    // system's roots, that directory keeps them trusted: it is searched only for the issuer at
    // hand, while a bundle is parsed whole for each request, which costs more than the rest of a
    // small request. Without such a directory the bundle is read here and the extra certificate
    // appended to it.
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    // On a fresh handle curl reports its built-in default paths, which may be null. The strings
    // are curl's, so they are copied before the handle goes.
    char* default_directory = nullptr;
    if (easy && curl_easy_getinfo(easy.get(), CURLINFO_CAPATH, &default_directory) == CURLE_OK && default_directory) {
        std::error_code error;
        // With the error code given, a missing or unreadable directory does not throw but leads on
        // to the bundle file.
        if (std::filesystem::is_directory(default_directory, error)) {
            client->m_ca_directory = default_directory;
            client->m_ca_bundle = std::move(extra);
            return client;
        }
    }
    char* default_bundle = nullptr;
    if (easy && curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &default_bundle) == CURLE_OK && default_bundle) {
        auto system_roots = read_text_file(default_bundle);
        // The line break keeps the last PEM line of the roots apart from the first line of the
        // extra certificate.
        if (system_roots)
            client->m_ca_bundle = std::move(*system_roots) + "\n";
    }
    // Has to be decided before the extra certificate is appended; after that the bundle no longer
    // shows whether any roots were read.
    client->m_native_roots = client->m_ca_bundle.empty();
    client->m_ca_bundle += extra;
    return client;
}

CurlHttpClient::~CurlHttpClient() { curl_global_cleanup(); }

Result<> CurlHttpClient::get(HttpRequest const& request, HttpResponseHandler& handler)
{
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return failure("the HTTP client could not start a request");
    auto* handle = easy.get();

    curl_slist* raw_headers = nullptr;
    for (auto const& header : request.headers) {
        auto line = header.name + ": " + header.value;
        raw_headers = curl_slist_append(raw_headers, line.c_str());
    }
    // curl does not copy the list, so it must stay alive until the transfer has ended.
    std::unique_ptr<curl_slist, ListDeleter> headers(raw_headers);

    char error_text[CURL_ERROR_SIZE] = {};
    Transfer transfer(handle, handler);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // Keeps curl from using signals for time-outs, which do not go well with several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // HttpsOnly restricts redirects alone; the first address may still be http.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, request.redirects == RedirectSchemes::HttpsOnly ? "https" : "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(receive_buffer_size));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, request.certificates == CertificateCheck::Verify ? 1L : 0L);
    // 2 makes curl compare the certificate's name with the host. This is separate from the check
    // of the issuer above, so a request can turn off either one.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, request.hostnames == HostnameCheck::Verify ? 2L : 0L);
    if (!m_ca_bundle.empty()) {
        // With NOCOPY curl reads straight from m_ca_bundle, which therefore must not change or go
        // away during the transfer.
        curl_blob blob { m_ca_bundle.data(), m_ca_bundle.size(), CURL_BLOB_NOCOPY };
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
        if (!m_ca_directory.empty())
            curl_easy_setopt(handle, CURLOPT_CAPATH, m_ca_directory.c_str());
        if (m_native_roots)
            curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    }
    // The limit covers the whole transfer, body included, not just the connection.
    if (request.timeout)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
    // When this is left unset, curl follows its proxy environment variables; an empty string turns
    // proxies off.
    if (request.proxy)
        curl_easy_setopt(handle, CURLOPT_PROXY, request.proxy->c_str());
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::on_header_line);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::on_body_data);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

    auto code = curl_easy_perform(handle);
    return transfer.finish(code, error_text);
}

}
