/*
 * Parses signature text into its algorithm, key identifier, two signatures and trusted comment.
 * The wrapped form is decoded and passed to the file parser, which reads lines by position.
 * Parsing checks shape only; no cryptography happens here, so a parsed signature still has to be
 * verified.
 */
#include "lib/minisign/signature.h"

#include "lib/minisign/base64.h"

#include <algorithm>

namespace velka::minisign {

namespace {

constexpr std::string_view trusted_comment_prefix = "trusted comment: ";

}

Result<Signature> Signature::decode(std::string_view base64_of_file)
{
    auto file = decode_base64(base64_of_file);
    if (!file)
        return failure("the signature is not valid base64");
    return parse_file(std::string_view(reinterpret_cast<char const*>(file->data()), file->size()));
}

Result<Signature> Signature::parse_file(std::string_view file_text)
{
    auto lines = split_lines(file_text);
    if (lines.size() < 4)
        return failure("the signature has fewer than four lines");

    Signature signature;
    auto signature_line = decode_base64(lines[1]);
    // Exactly 2 + 8 + 64 = 74 bytes, checked before the fixed offsets below are read.
    if (!signature_line || signature_line->size() != 2 + signature.key_id.size() + signature.signature.size())
        return failure("the signature line is invalid");
    auto const& bytes = *signature_line;
    // The case of the second letter alone decides whether the file or its hash was signed.
    if (bytes[0] == 'E' && bytes[1] == 'd')
        signature.algorithm = Algorithm::Plain;
    else if (bytes[0] == 'E' && bytes[1] == 'D')
        signature.algorithm = Algorithm::Prehashed;
    else
        return failure("the signature algorithm is not supported");
    std::copy_n(bytes.begin() + 2, signature.key_id.size(), signature.key_id.begin());
    std::copy_n(bytes.begin() + 2 + signature.key_id.size(), signature.signature.size(), signature.signature.begin());

    auto comment_line = lines[2];
    // The prefix is 17 characters with its space. The length test keeps the substr below from
    // throwing on a line that ends at the colon.
    if (comment_line.size() < trusted_comment_prefix.size() || !comment_line.starts_with("trusted comment:"))
        return failure("the trusted comment line is invalid");
    // Copied into a string, because the line is a view into text that the caller owns.
    signature.trusted_comment = comment_line.substr(trusted_comment_prefix.size());

    auto global_line = decode_base64(lines[3]);
    if (!global_line || global_line->size() != signature.global_signature.size())
        return failure("the global signature line is invalid");
    std::copy(global_line->begin(), global_line->end(), signature.global_signature.begin());
    return signature;
}

}
