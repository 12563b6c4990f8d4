#include "platform/windows/winhttp_client.h"
#include "lib/utf8/ascii_case.h"
#include "platform/shared/http_client_rules.h"
#include "platform/shared/response_head.h"
#include "platform/shared/transfer_stall.h"
#include "platform/windows/pem_certificate.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <shlwapi.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <optional>
#include <string_view>

namespace velka::platform::windows_backend {

namespace {

// The longest address the system's URL functions take.
constexpr std::size_t maximum_url_length = 2083;

// unique_ptr skips its deleter for null, so the result of a failed open can be stored and tested
// without ever being closed.
struct InternetClose {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetClose>;

std::string without_brackets(std::string host)
{
    // "[::1]" becomes "::1", while "[]" stays as it is because nothing would be left inside. The
    // configured host and the address's host both go through here, so that they compare equal with
    // or without brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

// WinHTTP's own codes are described by its module, not by the system's table.
std::string winhttp_error_text(DWORD code)
{
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
        return "the request timed out";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        // Several causes share this text, so the number is kept to tell them apart.
        return "the server's certificate is not trusted (" + std::to_string(code) + ")";
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return "cannot connect (12029)";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "the host name is not known (12007)";
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return "the connection was reset (12030)";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return "the server's answer is not HTTP (12152)";
    default:
        return system_error_text(code);
    }
}

Failure winhttp_failure(std::string const& what, DWORD code)
{
    // A time-out drops the description of the step, which gives the same text as the places that
    // test the deadline themselves.
    if (code == ERROR_WINHTTP_TIMEOUT)
        return failure("the request timed out");
    return failure(what + ": " + winhttp_error_text(code));
}

// The end of the whole request, redirects and body included, and the stall rule of its transfer.
// WinHTTP's own time-outs are per step, so each step is given what is left of both: the wait for
// a step never outlasts the window that the stall rule judges next.
class RequestLimits {
public:
    using Clock = std::chrono::steady_clock;

    RequestLimits(std::optional<std::chrono::milliseconds> timeout, std::optional<StallRule> stall)
    {
        auto const start = Clock::now();
        if (timeout)
            m_end = start + *timeout;
        if (stall)
            m_stall.emplace(*stall, start);
    }

    bool limited() const { return m_end || m_stall; }

    void note_head()
    {
        if (m_stall)
            m_stall->note_head();
    }
    void note_bytes(std::uint64_t count)
    {
        if (m_stall)
            m_stall->note_bytes(count);
    }

    // Why the request must end now, if it must.
    std::optional<std::string> ended() { return ended_at(Clock::now()); }
    // The same, judged at the end of the step that timed out: the system's timer may fire a little
    // before the clock reaches the step's end, and the step ended the window or the request.
    std::optional<std::string> ended_after_time_out() { return ended_at(std::max(Clock::now(), m_step_end)); }

    // At least a millisecond: WinHTTP takes zero for "no time-out".
    int step_ms() const
    {
        auto until = m_stall ? m_stall->window_end() : *m_end;
        if (m_end && *m_end < until)
            until = *m_end;
        m_step_end = until;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        return int(std::clamp<long long>(left, 1, 0x7fffffff));
    }

private:
    std::optional<std::string> ended_at(Clock::time_point now)
    {
        if (m_end && now >= *m_end)
            return "the request timed out";
        if (m_stall && m_stall->stalled(now))
            return transfer_stalled_message;
        return std::nullopt;
    }

    std::optional<Clock::time_point> m_end;
    std::optional<TransferStall> m_stall;
    // Where the step last given its time-out ends; noted as the time-out is handed out.
    mutable Clock::time_point m_step_end {};
};

// A receive that outlasted its time-out: WinHTTP's own code, or the socket's (WSAETIMEDOUT), which
// Wine's WinHTTP passes on.
bool is_time_out(DWORD code)
{
    constexpr DWORD socket_timed_out = 10060;
    return code == ERROR_WINHTTP_TIMEOUT || code == socket_timed_out;
}

// One hop's address, split for WinHTTP. The text is kept too, for messages and as the base of a
// relative redirect.
struct Address {
    std::string url;
    bool secure { false };
    std::wstring host;
    INTERNET_PORT port { 0 };
    // Path and query, without a fragment.
    std::wstring target;
};

std::string scheme_of(std::string_view url)
{
    auto colon = url.find(':');
    return colon == std::string_view::npos ? std::string() : utf8::ascii_lowercase(std::string(url.substr(0, colon)));
}

Result<Address> parse_address(std::string const& url)
{
    auto scheme = scheme_of(url);
    if (scheme != "http" && scheme != "https")
        return failure("the address " + url + " is not an http or https address");
    std::wstring wide = widen(url);
    URL_COMPONENTS parts { .dwStructSize = sizeof(URL_COMPONENTS) };
    // A length of -1 with a null pointer asks WinHttpCrackUrl to point into the text instead of
    // copying the part out. The pointers lead into wide, which must therefore stay alive and
    // unchanged until the parts are assigned below.
    parts.dwHostNameLength = DWORD(-1);
    parts.dwUrlPathLength = DWORD(-1);
    parts.dwExtraInfoLength = DWORD(-1);
    if (!WinHttpCrackUrl(wide.c_str(), DWORD(wide.size()), 0, &parts) || parts.dwHostNameLength == 0)
        return failure("invalid URL " + url);
    Address address;
    address.url = url;
    address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    address.port = parts.nPort;
    address.target.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    address.target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // The extra info holds the query and the fragment together. "/a?b=1#top" becomes "/a?b=1";
    // without a '#', find gives npos and the whole text is kept.
    address.target = address.target.substr(0, address.target.find(L'#'));
    if (address.target.empty())
        address.target = L"/";
    return address;
}

// A Location's address, which may be relative to the request's.
Result<std::string> resolve(std::string const& base, std::string const& location)
{
    std::wstring wide_base = widen(base);
    std::wstring wide_location = widen(location);
    std::vector<wchar_t> buffer(maximum_url_length + 1);
    DWORD length = DWORD(buffer.size());
    if (FAILED(UrlCombineW(wide_base.c_str(), wide_location.c_str(), buffer.data(), &length, 0)))
        return failure("invalid redirect to " + location);
    return narrow(std::wstring_view(buffer.data(), length));
}

Result<Internet> open_session(HttpRequest const& request)
{
    std::wstring agent = widen(request.user_agent);
    // An empty user agent is passed as null, which is WinHTTP's way of saying that there is none.
    wchar_t const* agent_text = agent.empty() ? nullptr : agent.c_str();
    if (request.proxy) {
        std::wstring proxy = widen(*request.proxy);
        // With no bypass list, no host is exempted from the named proxy. If the proxy text is
        // refused the request fails; it does not fall back to the user's settings.
        Internet session(WinHttpOpen(agent_text, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session)
            return winhttp_failure("cannot use the proxy " + *request.proxy, GetLastError());
        return session;
    }
    // The user's settings, with their automatic configuration where the system has it (Windows
    // 8.1 on); older systems refuse the access type and take the configured proxy.
    Internet session(WinHttpOpen(agent_text, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        session.reset(WinHttpOpen(agent_text, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // The error read here is that of the second open, since the first one's is overwritten by the
    // retry.
    if (!session)
        return winhttp_failure("cannot start WinHTTP", GetLastError());
    return session;
}

bool set_option(HINTERNET handle, DWORD option, DWORD value)
{
    // WinHTTP takes an option by address and size; the parameter is this function's own copy and
    // lives through the call.
    return WinHttpSetOption(handle, option, &value, sizeof value);
}

// What the certificate checks of one attempt tolerate, as WinHTTP's security flags.
DWORD security_flags(HttpRequest const& request)
{
    // The two settings are independent: tolerating an unknown issuer or a wrong date still leaves
    // the host name checked, and the other way round. Zero leaves the full checks in place.
    DWORD flags = 0;
    if (request.certificates == CertificateCheck::AcceptInvalid)
        flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    if (request.hostnames == HostnameCheck::AcceptInvalid)
        flags |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    return flags;
}

// Why the system refused the server's certificate, as WinHTTP reports it to the request's status
// callback; nothing when it did not say.
void CALLBACK note_secure_failure(HINTERNET, DWORD_PTR context, DWORD status, void* information, DWORD length)
{
    // The context is the pointer that open_request stored on the handle. For this status the
    // information is a DWORD of flags, one bit for each objection, so several can be set together.
    if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context && information && length >= sizeof(DWORD))
        *reinterpret_cast<std::optional<DWORD>*>(context) = *static_cast<DWORD const*>(information);
}

// The optional lives on the heap because an Attempt is moved out through several Results. As a
// direct member it would change its address, and the handle would be left with a pointer to the
// old place.
struct Attempt {
    Internet request;
    // Filled in by the status callback, which the handle holds a pointer to.
    std::unique_ptr<std::optional<DWORD>> refusal = std::make_unique<std::optional<DWORD>>();
};

Result<Attempt> open_request(HINTERNET connection, Address const& address, HttpRequest const& request, DWORD flags,
    RequestLimits const& limits)
{
    Attempt attempt;
    attempt.request.reset(WinHttpOpenRequest(connection, L"GET", address.target.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, address.secure ? WINHTTP_FLAG_SECURE : 0));
    HINTERNET handle = attempt.request.get();
    if (!handle)
        return winhttp_failure("cannot make a request for " + address.url, GetLastError());
    // Redirects are followed by hand; a connection is never kept for a later request.
    if (!set_option(handle, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_KEEP_ALIVE | WINHTTP_DISABLE_COOKIES))
        return winhttp_failure("cannot set up the request for " + address.url, GetLastError());
    if (address.secure && flags && !set_option(handle, WINHTTP_OPTION_SECURITY_FLAGS, flags))
        return winhttp_failure("cannot set the certificate checks for " + address.url, GetLastError());
    auto* refusal = attempt.refusal.get();
    if (!WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &refusal, sizeof refusal))
        return winhttp_failure("cannot set up the request for " + address.url, GetLastError());
    WinHttpSetStatusCallback(handle, note_secure_failure, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
    if (limits.limited()) {
        int left = limits.step_ms();
        // The wait for the answer's head has a time-out of its own besides the one of each read.
        if (!WinHttpSetTimeouts(handle, left, left, left, left) || !set_option(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, DWORD(left)))
            return winhttp_failure("cannot set the time-out for " + address.url, GetLastError());
    }
    std::wstring headers;
    for (auto const& header : request.headers)
        headers += widen(header.name) + L": " + widen(header.value) + L"\r\n";
    if (!headers.empty() && !WinHttpAddRequestHeaders(handle, headers.c_str(), DWORD(headers.size()), WINHTTP_ADDREQ_FLAG_ADD))
        return winhttp_failure("cannot add the request's headers", GetLastError());
    return attempt;
}

// A GET without a body, so both lengths are zero. On false the reason is in GetLastError and has
// to be read before another system call replaces it.
bool send(HINTERNET request) { return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0); }

bool is_certificate_refusal(DWORD code)
{
    // The codes after which send_request considers the extra certificate. The separate codes for a
    // wrong name or date are left out, so those fail at once.
    return code == ERROR_WINHTTP_SECURE_FAILURE || code == ERROR_WINHTTP_SECURE_CHANNEL_ERROR || code == ERROR_WINHTTP_SECURE_INVALID_CA;
}

Result<std::vector<std::uint8_t>> server_certificate(HINTERNET request)
{
    CERT_CONTEXT const* certificate = nullptr;
    DWORD size = sizeof certificate;
    // WinHTTP hands over a certificate context that the caller must free. The encoded bytes are
    // copied first, since they belong to the context.
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) || !certificate)
        return failure("the server's certificate cannot be read");
    std::vector<std::uint8_t> bytes(certificate->pbCertEncoded, certificate->pbCertEncoded + certificate->cbCertEncoded);
    CertFreeCertificateContext(certificate);
    return bytes;
}

HttpHead head_of(HINTERNET request, std::string const& url)
{
    HttpHead head;
    head.url = url;
    DWORD status = 0;
    DWORD size = sizeof status;
    // The number flag makes WinHTTP write a DWORD instead of text. If the query fails the status
    // stays 0, which is not taken for a redirect.
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &status,
        &size, WINHTTP_NO_HEADER_INDEX);
    head.status = status;
    auto text = [&](DWORD query) {
        DWORD bytes = 0;
        // The first query passes no buffer and is meant to fail, leaving the needed size in bytes.
        // For 20 bytes the string gets 11 characters, one to spare. The second query sets the size
        // without the terminator, and the string is cut to that. A header that is absent ends as
        // an empty string.
        WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes, WINHTTP_NO_HEADER_INDEX);
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = DWORD(value.size() * sizeof(wchar_t));
        if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes, WINHTTP_NO_HEADER_INDEX))
            return std::string();
        value.resize(bytes / sizeof(wchar_t));
        return narrow(value);
    };
    head.reason = text(WINHTTP_QUERY_STATUS_TEXT);
    head.headers = parse_response_headers(text(WINHTTP_QUERY_RAW_HEADERS_CRLF));
    return head;
}

// Other 3xx codes, such as 300 and 304, reach the handler as final answers.
bool is_redirect(unsigned status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// The length the body must have; none for a chunked body or one that ends with the connection.
std::optional<std::uint64_t> announced_length(HttpHead const& head)
{
    // A transfer encoding overrides Content-Length, which then says nothing reliable about the
    // bytes delivered.
    if (find_header(head.headers, "Transfer-Encoding"))
        return std::nullopt;
    auto text = find_header(head.headers, "Content-Length");
    if (!text)
        return std::nullopt;
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
    // The whole text must be one number that fits 64 bits. "12a" or "12, 12" counts as no
    // announcement, which drops the length check in read_body but does not fail the request.
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return length;
}

// Under Wine a time-out in the TLS handshake is reported as a failed handshake.
Failure failed(RequestLimits& limits, std::string const& what, DWORD code)
{
    if (auto ended = is_time_out(code) ? limits.ended_after_time_out() : limits.ended())
        return failure(*ended);
    return winhttp_failure(what, code);
}

Result<> read_body(HINTERNET request, std::optional<std::uint64_t> announced, HttpResponseHandler& handler, RequestLimits& limits)
{
    std::vector<std::uint8_t> buffer(http_receive_buffer_size);
    std::size_t filled = 0;
    std::uint64_t received = 0;
    for (;;) {
        if (auto ended = limits.ended())
            return failure(*ended);
        if (limits.limited())
            set_option(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, DWORD(limits.step_ms()));
        // The buffer is filled before it is handed on: WinHTTP gives a TLS record or so per read,
        // and a handler's cost per chunk would otherwise slow a fast transfer. Each read takes
        // what has arrived, which the wait for data tells (none at the end): a read of more may
        // wait for all of it, and the stall rule counts bytes as they come.
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available))
            return failed(limits, "the response could not be read", GetLastError());
        DWORD count = 0;
        DWORD const wanted = DWORD(std::min<std::size_t>(available, buffer.size() - filled));
        if (wanted > 0 && !WinHttpReadData(request, buffer.data() + filled, wanted, &count))
            return failed(limits, "the response could not be read", GetLastError());
        limits.note_bytes(count);
        filled += count;
        received += count;
        if ((count == 0 || filled == buffer.size()) && filled > 0) {
            TRY(handler.on_body(std::span(buffer.data(), filled)));
            filled = 0;
        }
        if (count == 0)
            break;
    }
    if (announced && received != *announced)
        return failure("the response ended after " + std::to_string(received) + " of the " + std::to_string(*announced) + " bytes it announced");
    return {};
}

// Members are destroyed in reverse order, so the request handle closes before the connection it
// was made from.
struct Exchange {
    Internet connection;
    Attempt attempt;
};

// The one certificate trusted besides the system's roots, and its host.
struct ExtraTrust {
    // Both are references into the client, valid while its get is running.
    std::vector<std::uint8_t> const& certificate;
    std::string const& host;
};

// A request on a connection of its own, not sent yet.
Result<Exchange> open_exchange(HINTERNET session, Address const& address, HttpRequest const& request, DWORD flags,
    RequestLimits& limits)
{
    Exchange exchange;
    exchange.connection.reset(WinHttpConnect(session, address.host.c_str(), address.port, 0));
    if (!exchange.connection)
        return failed(limits, "cannot connect to " + address.url, GetLastError());
    exchange.attempt = TRY(open_request(exchange.connection.get(), address, request, flags, limits));
    return exchange;
}

Result<Exchange> send_request(HINTERNET session, Address const& address, HttpRequest const& request, RequestLimits& limits,
    ExtraTrust trust)
{
    DWORD const flags = security_flags(request);
    auto exchange = TRY(open_exchange(session, address, request, flags, limits));
    if (send(exchange.attempt.request.get()))
        return exchange;
    DWORD const code = GetLastError();
    // The one certificate trusted besides the system's roots stands in for a chain to them, and
    // for nothing else: only for its host, only when the system's one objection is the unknown
    // issuer (the retry still checks the name and the dates), and only when the server presents
    // exactly it, which is compared before anything of the answer is read.
    auto const& refusal = *exchange.attempt.refusal;
    bool const unknown_issuer_only = !refusal || *refusal == WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
    bool const trusted_host = !trust.certificate.empty() && utf8::ascii_lowercase(without_brackets(narrow(address.host))) == trust.host;
    if (!address.secure || !is_certificate_refusal(code) || !unknown_issuer_only || !trusted_host || (flags & SECURITY_FLAG_IGNORE_UNKNOWN_CA))
        return failed(limits, "the request to " + address.url + " failed", code);
    exchange = TRY(open_exchange(session, address, request, flags | SECURITY_FLAG_IGNORE_UNKNOWN_CA, limits));
    if (!send(exchange.attempt.request.get()))
        return failed(limits, "the request to " + address.url + " failed", GetLastError());
    if (TRY(server_certificate(exchange.attempt.request.get())) != trust.certificate)
        return failure("the server's certificate is not trusted");
    return exchange;
}
}

Result<std::unique_ptr<WinHttpClient>> WinHttpClient::create(HttpClientTrust const& trust)
{
    std::vector<std::uint8_t> certificate;
    if (!trust.certificate.empty())
        certificate = TRY(read_pem_certificate(trust.certificate));
    return std::unique_ptr<WinHttpClient>(new WinHttpClient(std::move(certificate), utf8::ascii_lowercase(without_brackets(trust.host))));
}

WinHttpClient::WinHttpClient(std::vector<std::uint8_t> trusted_certificate, std::string trusted_host)
    : m_trusted_certificate(std::move(trusted_certificate))
    , m_trusted_host(std::move(trusted_host))
{
}

Result<> WinHttpClient::get(HttpRequest const& request, HttpResponseHandler& handler)
{
    auto address = TRY(parse_address(request.url));
    RequestLimits limits(request.timeout, request.stall);
    auto session = TRY(open_session(request));
    for (int redirects = 0;; ++redirects) {
        auto exchange = TRY(send_request(session.get(), address, request, limits, { m_trusted_certificate, m_trusted_host }));
        HINTERNET answer = exchange.attempt.request.get();
        if (!WinHttpReceiveResponse(answer, nullptr))
            return failed(limits, "no answer from " + address.url, GetLastError());
        limits.note_head();
        auto head = head_of(answer, address.url);
        if (auto location = find_header(head.headers, "Location"); location && is_redirect(head.status)) {
            if (redirects == maximum_http_redirects)
                return failure("more than " + std::to_string(maximum_http_redirects) + " redirects from " + request.url);
            auto next = TRY(resolve(address.url, std::string(*location)));
            if (!redirect_scheme_allowed(scheme_of(next), request.redirects))
                return failure("the redirect to " + next + " uses a scheme that this request does not follow");
            address = TRY(parse_address(next));
            continue;
        }
        if (handler.on_head(head) == BodyAction::Skip)
            return {};
        return read_body(answer, announced_length(head), handler, limits);
    }
}

}

namespace velka::platform {

Result<std::unique_ptr<HttpClient>> create_http_client(HttpClientTrust const& trust)
{
    // TRY takes the pointer to the concrete client out of its Result, so that it can convert to a
    // pointer to the interface.
    return TRY(windows_backend::WinHttpClient::create(trust));
}

}
