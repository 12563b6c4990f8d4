#include "update/download.h"
#include "lib/byte_buffer/prefaulting_appender.h"
#include "lib/minisign/public_key.h"
#include "lib/minisign/signature.h"
#include "lib/minisign/signed_version.h"
#include "lib/minisign/verify.h"
#include "update/check.h"

#include <algorithm>
#include <new>
#include <string>
#include <system_error>

namespace velka::update {

namespace {

// The buffer starts with room for this much, or for the announced length if that is less, and
// grows as the data arrives, never beyond the announced length: whatever length the server
// announces, the room held ahead of the received bytes stays a small multiple of what has
// arrived, or this much at the start.
std::size_t const first_reservation = std::size_t(4) << 20;

// Toward an announced length the buffer grows eightfold at a time: a true length is reached in
// few steps that copy little (a 256 MiB file takes 4, 32 and 256 MiB, copying 36 MiB; doubling
// copied 252 MiB and made that download take about two thirds longer), and a false one holds, past
// the first reservation, at most eight times what the server really sent. Without a length the
// buffer doubles, as a vector does.
std::size_t const growth_toward_announced_length = 8;
std::size_t const growth_without_length = 2;

std::size_t const hash_batch_size = std::size_t(1) << 20;

std::string too_large(std::uint64_t maximum_size)
{
    return "The update file is larger than " + std::to_string(maximum_size) + " bytes";
}

class DownloadResponse final : public platform::HttpResponseHandler {
public:
    DownloadResponse(ChunkCallback const& on_chunk, std::uint64_t maximum_size)
        : m_on_chunk(on_chunk)
        , m_maximum_size(maximum_size)
    {
    }

    platform::BodyAction on_head(platform::HttpHead const& head) override
    {
        m_has_head = true;
        m_status = head.status;
        if (!is_success()) {
            auto reason = status_reason(head.status);
            m_reason = reason.empty() ? head.reason : std::string(reason);
            return platform::BodyAction::Skip;
        }
        if (auto length = platform::find_header(head.headers, "Content-Length"))
            m_total = parse_content_length(*length);
        if (m_total && *m_total > m_maximum_size) {
            m_refusal = Error { too_large(m_maximum_size) + " (announced: " + std::to_string(*m_total) + " bytes)" };
            return platform::BodyAction::Skip;
        }
        m_appender.emplace(m_buffer);
        return platform::BodyAction::Read;
    }

    Result<> on_body(std::span<std::uint8_t const> chunk) override
    {
        if (chunk.size() > m_maximum_size - m_buffer.size()) {
            m_refusal = Error { too_large(m_maximum_size) };
            return failure(*m_refusal);
        }
        try {
            make_room_for(chunk.size());
            m_appender->append(chunk);
        } catch (std::bad_alloc const&) {
            return failure("Not enough memory for the update file");
        }
        // Handing the hasher a few large ranges instead of every small chunk spares the
        // receiving thread a wake-up of the hasher per chunk.
        if (m_buffer.size() - m_hashed_size >= hash_batch_size)
            hash_received();
        if (m_on_chunk)
            m_on_chunk(chunk.size(), m_total);
        return {};
    }

    bool has_head() const { return m_has_head; }
    std::optional<Error> const& refusal() const { return m_refusal; }
    bool is_success() const { return m_status >= 200 && m_status < 300; }
    unsigned status() const { return m_status; }
    std::string const& reason() const { return m_reason; }
    std::vector<std::uint8_t>& buffer() { return m_buffer; }
    minisign::FileHash finish_hash()
    {
        hash_received();
        return m_hasher.finish();
    }

private:
    void make_room_for(std::size_t length)
    {
        auto needed = m_buffer.size() + length;
        if (needed <= m_buffer.capacity())
            return;
        // Within the maximum size, which the caller checked, so the sizes fit in std::size_t.
        bool announced = m_total && *m_total >= needed;
        std::size_t ceiling = announced ? *m_total : m_maximum_size;
        auto growth = announced ? growth_toward_announced_length : growth_without_length;
        auto capacity = std::min(ceiling, std::max({ needed, first_reservation, growth * m_buffer.size() }));
        // Growing the buffer moves it, so the hasher must be done with the old place first.
        hash_received();
        m_hasher.drain();
        m_appender->reserve(capacity);
    }

    void hash_received()
    {
        m_hasher.hash(std::span(m_buffer).subspan(m_hashed_size));
        m_hashed_size = m_buffer.size();
    }

    ChunkCallback const& m_on_chunk;
    std::uint64_t m_maximum_size;
    bool m_has_head { false };
    std::optional<Error> m_refusal;
    unsigned m_status { 0 };
    std::string m_reason;
    std::optional<std::uint64_t> m_total;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_hashed_size { 0 };
    // Both are declared after the buffer, so that their threads stop before the buffer goes.
    std::optional<PrefaultingAppender> m_appender;
    BackgroundHasher m_hasher;
};

}

Result<std::vector<std::uint8_t>> download_update(UpdateRecord const& record, platform::HttpClient& client,
    ChunkCallback const& on_chunk, CompletionCallback const& on_complete, std::uint64_t maximum_size)
{
    DownloadResponse response(on_chunk, maximum_size);
    auto sent = client.get(download_request(record), response);
    if (response.refusal())
        return failure(*response.refusal());
    if (response.has_head() && !response.is_success()) {
        auto status = "Download request failed with status: " + std::to_string(response.status());
        if (!response.reason().empty())
            status += " " + response.reason();
        return failure(status);
    }
    if (!sent)
        return failure("Download request failed: " + sent.error().message);
    if (!response.has_head())
        return failure("Download request failed: no response");
    if (on_complete)
        on_complete();
    auto hash = response.finish_hash();
    TRY(verify_update(record, response.buffer(), &hash));
    return std::move(response.buffer());
}

std::optional<std::uint64_t> parse_content_length(std::string_view value)
{
    if (value.starts_with('+'))
        value.remove_prefix(1);
    if (value.empty())
        return std::nullopt;
    std::uint64_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (length > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        length = length * 10 + digit;
    }
    return length;
}

std::string_view status_reason(unsigned status)
{
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return {};
    }
}

BackgroundHasher::BackgroundHasher()
{
    try {
        m_thread = std::thread([this] { run(); });
    } catch (std::system_error const&) {
        // Without a thread the ranges are hashed as they are given.
    }
}

BackgroundHasher::~BackgroundHasher() { stop(); }

void BackgroundHasher::hash(std::span<std::uint8_t const> bytes)
{
    if (!m_thread.joinable()) {
        m_hasher.update(bytes);
        return;
    }
    {
        std::lock_guard lock(m_queue_lock);
        m_queue.push_back(bytes);
    }
    m_queue_changed.notify_all();
}

void BackgroundHasher::drain()
{
    std::unique_lock lock(m_queue_lock);
    m_queue_changed.wait(lock, [this] { return m_queue.empty() && !m_hashing; });
}

minisign::FileHash BackgroundHasher::finish()
{
    drain();
    stop();
    return m_hasher.finish();
}

void BackgroundHasher::run()
{
    std::unique_lock lock(m_queue_lock);
    while (true) {
        m_queue_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        auto bytes = m_queue.front();
        m_queue.pop_front();
        m_hashing = true;
        lock.unlock();
        m_hasher.update(bytes);
        lock.lock();
        m_hashing = false;
        m_queue_changed.notify_all();
    }
}

void BackgroundHasher::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_queue_lock);
        m_stopping = true;
        m_queue.clear();
    }
    m_queue_changed.notify_all();
    m_thread.join();
}

Result<> verify_update(UpdateRecord const& record, std::span<std::uint8_t const> bytes, minisign::FileHash const* known_hash)
{
    auto signature = TRY(minisign::Signature::decode(record.signature));
    TRY(minisign::verify(record.settings.pubkey, signature, bytes, known_hash));
    return minisign::check_signed_version(signature.trusted_comment, record.version,
        record.settings.require_signed_version ? minisign::SignedVersionRequirement::Required
                                               : minisign::SignedVersionRequirement::Optional);
}

}
