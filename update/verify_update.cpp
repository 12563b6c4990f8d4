/*
 * Decodes the configured key and the record's signature, checks the file's bytes with them, and
 * then compares the version in the trusted comment with the announced one.
 */
#include "update/verify_update.h"

#include "lib/minisign/public_key.h"
#include "lib/minisign/signature.h"
#include "lib/minisign/signed_version.h"
#include "lib/minisign/verify.h"

namespace velka::update {

Result<> verify_update(UpdateRecord const& record, std::span<std::uint8_t const> bytes, minisign::FileHash const* known_hash)
{
    auto key = TRY(minisign::PublicKey::decode(record.settings.pubkey));
    auto signature = TRY(minisign::Signature::decode(record.signature));
    // Comes before the version check, so the trusted comment is judged only once this has
    // succeeded.
    TRY(minisign::verify(key, signature, bytes, known_hash));
    return minisign::check_signed_version(signature.trusted_comment, record.version,
        record.settings.require_signed_version ? minisign::SignedVersionRequirement::Required
                                               : minisign::SignedVersionRequirement::Optional);
}

}
