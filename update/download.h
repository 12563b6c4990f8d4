#pragma once

#include "lib/minisign/file_hash.h"
#include "lib/result/result.h"
#include "platform/http_client.h"
#include "update/install/install_request.h"
#include "update/update_record.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace velka::update {

// Called with each chunk's length and the announced total length, if the server gave one.
using ChunkCallback = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> total_length)>;
// Called once, after the last chunk and before verification.
using CompletionCallback = std::function<void()>;

// Fetches the record's update file into memory and verifies it before answering with it. A file
// larger than the maximum size, announced or received, is refused as soon as that is known.
Result<std::vector<std::uint8_t>> download_update(UpdateRecord const& record, platform::HttpClient& client,
    ChunkCallback const& on_chunk, CompletionCallback const& on_complete,
    std::uint64_t maximum_size = install::maximum_update_size);

// The announced length of a download: an optional "+", then decimal digits that fit in 64 bits.
// Anything else (spaces, other characters, bytes outside ASCII, a lone sign) announces no length.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The standard reason phrase of an HTTP status code, or an empty text for a code without one.
std::string_view status_reason(unsigned status);

// Hashes a download on a thread of its own while the rest of it arrives, so that verifying a
// prehashed signature after the last chunk costs no pass over the file. Ranges are hashed in the
// order they were given and must stay in place until drain() or finish() returns; ranges still
// queued when the hasher is destroyed are dropped.
class BackgroundHasher {
public:
    BackgroundHasher();
    ~BackgroundHasher();
    BackgroundHasher(BackgroundHasher const&) = delete;
    BackgroundHasher& operator=(BackgroundHasher const&) = delete;

    void hash(std::span<std::uint8_t const> bytes);
    // Waits until every range given so far is hashed, for instance before the memory moves.
    void drain();
    minisign::FileHash finish();

private:
    void run();
    void stop();

    minisign::FileHasher m_hasher;
    std::mutex m_queue_lock;
    std::condition_variable m_queue_changed;
    std::deque<std::span<std::uint8_t const>> m_queue;
    bool m_hashing { false };
    bool m_stopping { false };
    std::thread m_thread;
};

// Checks an update file against the record: its minisign signature by the configured public key,
// and the version the signature names against the announced one. A download that hashed the
// bytes as they arrived passes their digest along.
Result<> verify_update(UpdateRecord const& record, std::span<std::uint8_t const> bytes,
    minisign::FileHash const* known_hash = nullptr);

}
