/*
 * Turns a script's text into the quoted SHA-256 source for a content security policy, normalizing
 * line ends before it hashes.
 */
#include "assets/generator/script_hash.h"

#include <sodium.h>

namespace velka::assets::generator {

std::string normalize_line_ends(std::string_view text)
{
    std::string normalized;
    normalized.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            normalized += text[i];
            continue;
        }
        normalized += '\n';
        // Skips the LF of a CR LF pair, so "a\r\nb\rc" becomes "a\nb\nc".
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return normalized;
}

std::string script_hash_source(std::string_view script)
{
    auto normalized = normalize_line_ends(script);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<unsigned char const*>(normalized.data()), normalized.size());

    // The macro counts the terminating NUL: 32 digest bytes give 44 characters, so 45 in all.
    char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return std::string("'sha256-") + encoded + "'";
}

}
