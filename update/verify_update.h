#pragma once

#include "lib/minisign/file_hash.h"
#include "lib/result/result.h"
#include "update/update_record.h"

#include <cstdint>
#include <span>

namespace velka::update {

// Checks an update file against the record: its minisign signature by the configured public key,
// and the version the signature names against the announced one. A download that hashed the
// bytes as they arrived passes their digest along.
Result<> verify_update(UpdateRecord const& record, std::span<std::uint8_t const> bytes,
    minisign::FileHash const* known_hash = nullptr);

}
