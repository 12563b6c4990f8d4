#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>

namespace velka::minisign {

// The BLAKE2b-512 digest that a prehashed ("ED") signature signs.
using FileHash = std::array<std::uint8_t, 64>;

// Computes the digest piece by piece, so that a file can be hashed while it arrives.
class FileHasher {
public:
    FileHasher();
    void update(std::span<std::uint8_t const> bytes);
    FileHash finish();

private:
    crypto_generichash_state m_state;
};

FileHash hash_file(std::span<std::uint8_t const> bytes);

}
