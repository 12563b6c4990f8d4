#pragma once

#include "lib/minisign/file_hash.h"
#include "lib/minisign/public_key.h"
#include "lib/minisign/signature.h"
#include "lib/result/result.h"

#include <cstdint>
#include <span>

namespace velka::minisign {

// Checks that the key identifiers match, that the signature covers the data (or its BLAKE2b-512
// hash) and that the global signature covers the signature and the trusted comment. The data is
// hashed in one pass over the buffer, unless the caller already hashed it as it arrived: a
// prehashed signature then uses that digest, which must be the data's own.
Result<> verify(PublicKey const& key, Signature const& signature, std::span<std::uint8_t const> data,
    FileHash const* known_hash = nullptr);

}
