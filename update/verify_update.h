#pragma once

#include "lib/result/result.h"
#include "update/update_record.h"

#include <cstdint>
#include <span>

namespace velka::update {

// Checks an update file against the record: its minisign signature by the configured public key,
// and the version the signature names against the announced one.
Result<> verify_update(UpdateRecord const& record, std::span<std::uint8_t const> bytes);

}
