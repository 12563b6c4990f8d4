#include "update/download.h"

#include "lib/byte_buffer/prefaulting_appender.h"
#include "update/background_hasher.h"
#include "update/content_length.h"
#include "update/status_reason.h"
#include "update/updater.h"
#include "update/verify_update.h"

#include <algorithm>
#include <new>
#include <string>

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

class DownloadResponse final : public HttpResponseHandler {
public:
    DownloadResponse(ChunkCallback const& on_chunk, std::uint64_t maximum_size)
        : m_on_chunk(on_chunk)
        , m_maximum_size(maximum_size)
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
        if (m_total && *m_total > m_maximum_size) {
            m_refusal = Error { too_large(m_maximum_size) + " (announced: " + std::to_string(*m_total) + " bytes)" };
            return BodyAction::Skip;
        }
        m_appender.emplace(m_buffer);
        return BodyAction::Read;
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

Result<std::vector<std::uint8_t>> download_update(UpdateRecord const& record, HttpClient& client,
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

}
