#pragma once

#include "lib/minisign/key_id.h"
#include "lib/result/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velka::minisign {

// What the Ed25519 signature covers: the file itself ("Ed") or its BLAKE2b-512 hash ("ED").
enum class Algorithm {
    Plain,
    Prehashed,
};

struct Signature {
    Algorithm algorithm { Algorithm::Prehashed };
    KeyId key_id {};
    std::array<std::uint8_t, 64> signature {};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature {};

    // From the Base64 encoding of a whole signature file, the form an update manifest carries.
    static Result<Signature> decode(std::string_view base64_of_file);

    // From the four lines of a signature file: untrusted comment, signature, trusted comment,
    // global signature.
    static Result<Signature> parse_file(std::string_view file_text);
};

}
