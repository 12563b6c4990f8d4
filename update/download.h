#pragma once

#include "lib/result/result.h"
#include "update/http_client.h"
#include "update/install/maximum_update_size.h"
#include "update/update_record.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velka::update {

// Called with each chunk's length and the announced total length, if the server gave one.
using ChunkCallback = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> total_length)>;
// Called once, after the last chunk and before verification.
using CompletionCallback = std::function<void()>;

// Fetches the record's update file into memory and verifies it before answering with it. A file
// larger than the maximum size, announced or received, is refused as soon as that is known.
Result<std::vector<std::uint8_t>> download_update(UpdateRecord const& record, HttpClient& client,
    ChunkCallback const& on_chunk, CompletionCallback const& on_complete,
    std::uint64_t maximum_size = install::maximum_update_size);

}
