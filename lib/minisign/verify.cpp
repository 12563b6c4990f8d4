/*
 * Checks a parsed signature against a public key and the file's bytes. Two Ed25519 checks with the
 * same key must both pass: one over the file or its hash, one over that signature joined with the
 * trusted comment.
 */
#include "lib/minisign/verify.h"

#include <sodium.h>

#include <vector>

namespace velka::minisign {

Result<> verify(PublicKey const& key, Signature const& signature, std::span<std::uint8_t const> data,
    FileHash const* known_hash)
{
    // A repeated sodium_init returns 1, so only a negative result is a failure.
    if (sodium_init() < 0)
        return failure("the cryptography library could not start");
    if (signature.key_id != key.key_id)
        return failure("the signature was made with key " + key_id_to_hex(signature.key_id) + ", not with key "
            + key_id_to_hex(key.key_id));

    int verified = -1;
    if (signature.algorithm == Algorithm::Prehashed) {
        // The caller's digest replaces hashing only in this branch; a plain signature needs the
        // data itself.
        auto hash = known_hash ? *known_hash : hash_file(data);
        verified = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
    }
    if (verified != 0)
        return failure("the signature does not match the file");

    // The signed message is the 64 signature bytes followed directly by the comment, in that
    // order. This ties the comment to this one signature.
    std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
            key.key.data())
        != 0)
        return failure("the global signature does not match the trusted comment");
    return {};
}

}
