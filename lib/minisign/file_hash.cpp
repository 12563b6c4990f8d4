#include "lib/minisign/file_hash.h"

namespace velka::minisign {

FileHasher::FileHasher()
{
    // sodium_init picks the fastest implementation for this processor; should it fail, the
    // portable one gives the same digest.
    [[maybe_unused]] auto const selected = sodium_init();
    crypto_generichash_init(&m_state, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void FileHasher::update(std::span<std::uint8_t const> bytes) { crypto_generichash_update(&m_state, bytes.data(), bytes.size()); }

FileHash FileHasher::finish()
{
    FileHash hash {};
    crypto_generichash_final(&m_state, hash.data(), hash.size());
    return hash;
}

FileHash hash_file(std::span<std::uint8_t const> bytes)
{
    FileHasher hasher;
    hasher.update(bytes);
    return hasher.finish();
}

}
