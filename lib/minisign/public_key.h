#pragma once

#include "lib/minisign/key_id.h"
#include "lib/result/result.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace velka::minisign {

// An Ed25519 public key with its minisign key identifier.
struct PublicKey {
    KeyId key_id {};
    std::array<std::uint8_t, 32> key {};

    // From the Base64 encoding of a whole public-key file, the form a configuration carries.
    static Result<PublicKey> decode(std::string_view base64_of_file);

    // From the text of a public-key file: an untrusted comment line, then Base64 of "Ed", the
    // key identifier and the key.
    static Result<PublicKey> parse_file(std::string_view file_text);
};

}
