#include "update/download.h"

#include "lib/byte_buffer/prefaulting_appender.h"
#include "update/background_hasher.h"
#include "update/content_length.h"
#include "update/status_reason.h"
#include "update/updater.h"
#include "update/verify_update.h"

#include <new>

namespace velka::update {

namespace {

// Reserving the announced length up front keeps the peak memory at the file's size; a length
// beyond this is not trusted enough to reserve, and the buffer grows as the data arrives.
std::uint64_t const largest_reservation = std::uint64_t(4) << 30;

std::size_t const hash_batch_size = std::size_t(1) << 20;

class DownloadResponse final : public HttpResponseHandler {
public:
    explicit DownloadResponse(ChunkCallback const& on_chunk)
        : m_on_chunk(on_chunk)
    {
    }

    BodyAction on_head(HttpHead const& head) override
    {
        m_has_head = true;
        m_status = head.status;
        if (!is_success()) {
            auto reason = status_reason(head.status);
            m_reason = reason.empty() ? head.reason : std::string(reason);
            return BodyAction::Skip;
        }
        if (auto length = find_header(head.headers, "Content-Length"))
            m_total = parse_content_length(*length);
        if (m_total && *m_total <= largest_reservation) {
            try {
                m_buffer.reserve(static_cast<std::size_t>(*m_total));
            } catch (std::bad_alloc const&) {
                // The buffer then grows as the data arrives; the announced length may be a lie.
            }
        }
        m_appender.emplace(m_buffer);
        return BodyAction::Read;
    }

    Result<> on_body(std::span<std::uint8_t const> chunk) override
    {
        // Growing the buffer moves it, so the hasher must be done with the old place first.
        if (m_buffer.size() + chunk.size() > m_buffer.capacity()) {
            hash_received();
            m_hasher.drain();
        }
        try {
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
    void hash_received()
    {
        m_hasher.hash(std::span(m_buffer).subspan(m_hashed_size));
        m_hashed_size = m_buffer.size();
    }

    ChunkCallback const& m_on_chunk;
    bool m_has_head { false };
    unsigned m_status { 0 };
    std::string m_reason;
    std::optional<std::uint64_t> m_total;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_hashed_size { 0 };
    // Both are declared after the buffer, so that their threads stop before the buffer goes. The
    // appender is made once the buffer has its reserved capacity to work ahead in.
    std::optional<PrefaultingAppender> m_appender;
    BackgroundHasher m_hasher;
};

}

Result<std::vector<std::uint8_t>> download_update(UpdateRecord const& record, HttpClient& client,
    ChunkCallback const& on_chunk, CompletionCallback const& on_complete)
{
    DownloadResponse response(on_chunk);
    auto sent = client.get(download_request(record), response);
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

}
