#include "lib/minisign/public_key.h"
#include "lib/minisign/signature.h"
#include "lib/minisign/signed_version.h"
#include "lib/minisign/verify.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The input is tried as every text form a peer or a configuration can hand over: the Base64
// layers and the file texts of keys and signatures. A signature that parses is also checked
// against a key made from the same bytes, and its trusted comment against a version.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace velka::minisign;
    std::string_view text(reinterpret_cast<char const*>(data), size);
    (void)PublicKey::decode(text);
    auto key = PublicKey::parse_file(text);
    (void)Signature::decode(text);
    auto signature = Signature::parse_file(text);
    if (signature) {
        (void)verify(key ? *key : PublicKey {}, *signature, { data, size });
        (void)check_signed_version(signature->trusted_comment, "1.2.3", SignedVersionRequirement::Required);
    }
    (void)check_signed_version(text, "v1.2.3", SignedVersionRequirement::Optional);
    return 0;
}
