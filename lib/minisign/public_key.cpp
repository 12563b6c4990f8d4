/*
 * Turns public-key text into a key identifier and raw key bytes. The wrapped form is decoded once
 * and then handed to the file parser, which decodes the second line again.
 */
#include "lib/minisign/public_key.h"

#include "lib/minisign/base64.h"

#include <algorithm>

namespace velka::minisign {

Result<PublicKey> PublicKey::decode(std::string_view base64_of_file)
{
    auto file = decode_base64(base64_of_file);
    if (!file)
        return failure("the public key is not valid base64");
    // The view borrows the decoded buffer, which lives until the call returns; the parsed key
    // holds copies only.
    return parse_file(std::string_view(reinterpret_cast<char const*>(file->data()), file->size()));
}

Result<PublicKey> PublicKey::parse_file(std::string_view file_text)
{
    auto lines = split_lines(file_text);
    // The first line is skipped unread, and lines after the second are ignored.
    if (lines.size() < 2)
        return failure("the public key has no key line");
    auto bytes = decode_base64(lines[1]);
    if (!bytes)
        return failure("the public key line is not valid base64");
    PublicKey key;
    // The line must hold exactly 2 + 8 + 32 = 42 bytes, which makes the indexing and copies below
    // stay in bounds.
    if (bytes->size() != 2 + key.key_id.size() + key.key.size())
        return failure("the public key line has the wrong length");
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return failure("the public key is not an Ed25519 key");
    std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
    std::copy_n(bytes->begin() + 2 + key.key_id.size(), key.key.size(), key.key.begin());
    return key;
}

}
