/*
 * Checks the decoding of minisign public keys and signature files, the verification of a file
 * against them, and the comparison of a signed version with the announced one. The shared fixture
 * makes two keys and one file, and each test signs that file anew and then damages a copy of the
 * signature, the data or the key identifier. Decoding comes before verification, and both readers
 * take the base64 of the whole text file. The version check works on the trusted comment alone and
 * needs no key.
 */
#include "lib/minisign/public_key.h"
#include "lib/minisign/signature.h"
#include "lib/minisign/signed_version.h"
#include "lib/minisign/verify.h"

#include "tests/fixtures/update/tools.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velka;
using namespace velka::minisign;
using velka::testing::SignatureFormat;

namespace {

// The span owns nothing, so the text must outlive it; a temporary passed within one call lasts
// until that call has returned.
std::span<std::uint8_t const> bytes_of(std::string const& text)
{
    return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
}

// Text after the last newline is dropped, so only complete lines are returned. Together with
// join_lines this gives back the same text if it ended in a newline: "a\nb\n" becomes a and b, and
// then "a\nb\n" again.
std::vector<std::string> lines_of(std::string const& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

std::string join_lines(std::vector<std::string> const& lines)
{
    std::string text;
    for (auto const& line : lines)
        text += line + "\n";
    return text;
}

// Keys and a signed file made once with the real minisign tool.
class Minisign : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every test shares these keys and this file and must not
    // change them.
    static void SetUpTestSuite()
    {
        s_directory = std::make_unique<velka::testing::TemporaryDirectory>();
        s_key = std::make_unique<velka::testing::MinisignKey>(s_directory->path(), "trusted");
        s_other_key = std::make_unique<velka::testing::MinisignKey>(s_directory->path(), "other");
        s_file = s_directory->path() / "update.bin";
        velka::testing::write_file(s_file, file_content());
    }
    static void TearDownTestSuite()
    {
        // The keys go before the directory whose path they were made with.
        s_key.reset();
        s_other_key.reset();
        s_directory.reset();
    }

    // The length of 32 is given because the text holds a zero byte: without it the string would
    // end after the 14 characters of "update payload".
    static std::string file_content() { return std::string("update payload\0with a zero byte\n", 32); }

    static PublicKey trusted_key() { return PublicKey::decode(s_key->public_key_base64()).value(); }

    // Takes the signature file as plain text and encodes it, as the decoder expects base64 around
    // the whole file. A decoding error returns early, so a failure here can come from either step;
    // tests that care which one look at the message or call the steps themselves.
    static Result<> verify_text(std::string const& signature_file, std::string const& data)
    {
        auto signature = TRY(Signature::decode(velka::testing::base64(signature_file)));
        return verify(trusted_key(), signature, bytes_of(data));
    }

    static inline std::unique_ptr<velka::testing::TemporaryDirectory> s_directory;
    static inline std::unique_ptr<velka::testing::MinisignKey> s_key;
    static inline std::unique_ptr<velka::testing::MinisignKey> s_other_key;
    static inline std::filesystem::path s_file;
};

}

TEST_F(Minisign, DecodesThePublicKeyFile)
{
    auto file = s_key->public_key_file();
    auto key = PublicKey::decode(velka::testing::base64(file));
    ASSERT_TRUE(key.has_value()) << key.error().message;
    // The tool prints the identifier in the comment line, without leading zeros.
    auto printed = file.substr(file.find("key ") + 4, file.find('\n') - file.find("key ") - 4);
    auto hex = key_id_to_hex(key->key_id);
    // The identifier in hex may start with zeros that the tool leaves out, so 00AB has to be
    // compared as AB.
    EXPECT_EQ(hex.substr(hex.find_first_not_of('0')), printed);
}

TEST_F(Minisign, RejectsBrokenPublicKeys)
{
    auto lines = lines_of(s_key->public_key_file());
    auto line = lines[1];
    // In order: no base64, the comment line alone, a key line cut by four base64 characters, and a
    // key of the right length with the wrong algorithm letters. The last one holds 2 letters and
    // 40 bytes, the 42 bytes of a real key, so only Ex in place of Ed can give it away.
    std::string const cases[] = {
        "not base64!",
        velka::testing::base64(lines[0]),
        velka::testing::base64(lines[0] + "\n" + line.substr(0, line.size() - 4) + "\n"),
        velka::testing::base64(lines[0] + "\n" + velka::testing::base64("Ex" + std::string(40, 'k')) + "\n"),
    };
    for (auto const& text : cases)
        EXPECT_FALSE(PublicKey::decode(text).has_value()) << text;
}

TEST_F(Minisign, AcceptsGoodSignaturesInBothFormats)
{
    auto prehashed = s_key->sign(s_file, "timestamp:1\tfile:update.bin");
    auto legacy = s_key->sign(s_file, "legacy", SignatureFormat::Legacy);
    EXPECT_EQ(Signature::decode(velka::testing::base64(prehashed))->algorithm, Algorithm::Prehashed);
    EXPECT_EQ(Signature::decode(velka::testing::base64(legacy))->algorithm, Algorithm::Plain);
    for (auto const* signature : { &prehashed, &legacy }) {
        auto result = verify_text(*signature, file_content());
        EXPECT_TRUE(result.has_value()) << result.error().message;
    }
    auto crlf = prehashed;
    // Turns every line ending into CRLF. The insertion moves the newline to at + 1, so the search
    // resumes at at + 2; starting any earlier would find the same newline again and never end.
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
        crlf.insert(at, "\r");
    EXPECT_TRUE(verify_text(crlf, file_content()).has_value());
}

TEST_F(Minisign, RejectsTamperingAndForeignKeys)
{
    auto prehashed = s_key->sign(s_file, "comment");
    auto legacy = s_key->sign(s_file, "comment", SignatureFormat::Legacy);
    auto tampered = file_content();
    // Flips a single bit of the fourth byte and keeps the length, so that only the signature can
    // reveal the change.
    tampered[3] ^= 1;
    EXPECT_FALSE(verify_text(prehashed, tampered).has_value());
    EXPECT_FALSE(verify_text(legacy, tampered).has_value());
    EXPECT_FALSE(verify_text(prehashed, file_content() + "x").has_value());

    // Another key: its identifier differs, so verification fails although the file is intact.
    auto foreign = s_other_key->sign(s_file, "comment");
    auto result = verify_text(foreign, file_content());
    ASSERT_FALSE(result.has_value());
    // The message has to speak of the key, which tells a foreign key apart from a damaged file.
    EXPECT_NE(result.error().message.find("key"), std::string::npos);

    // Another key claiming the trusted key's identifier still fails on the signature itself.
    auto foreign_signature = Signature::decode(velka::testing::base64(foreign)).value();
    foreign_signature.key_id = trusted_key().key_id;
    EXPECT_FALSE(verify(trusted_key(), foreign_signature, bytes_of(file_content())).has_value());

    // A changed trusted comment breaks the global signature.
    auto lines = lines_of(prehashed);
    lines[2] = "trusted comment: commenT";
    EXPECT_FALSE(verify_text(join_lines(lines), file_content()).has_value());
}

TEST_F(Minisign, RejectsBrokenSignatureFiles)
{
    auto lines = lines_of(s_key->sign(s_file, "comment"));
    // Damages one line of a fresh copy, so the cases do not add up. The lines are, from index 0,
    // the untrusted comment, the signature, the trusted comment and the global signature.
    auto with_line = [&](std::size_t index, std::string const& text) {
        auto copy = lines;
        copy[index] = text;
        return join_lines(copy);
    };
    // A signature line decodes to 74 bytes: 2 algorithm letters, 8 of key identifier and 64 of
    // signature. This one has the right length, so it can only be refused for the unknown letters
    // EX.
    std::string raw_line(74, '\0');
    raw_line[0] = 'E';
    raw_line[1] = 'X';
    // The first case leaves out the global signature. Others shorten or lengthen a base64 line, or
    // spoil the prefix of the trusted comment, which must be complete down to its trailing space.
    std::string const cases[] = {
        lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n",
        with_line(1, lines[1].substr(4)),
        with_line(1, lines[1] + "AAAA"),
        with_line(1, velka::testing::base64(raw_line)),
        with_line(2, "trusted comment:"),
        with_line(2, "trusted comment"),
        with_line(2, "untrusted comment: comment"),
        with_line(3, lines[3].substr(4)),
        with_line(3, "*"),
    };
    for (auto const& text : cases) {
        EXPECT_FALSE(Signature::decode(velka::testing::base64(text)).has_value()) << text;
    }
    EXPECT_FALSE(Signature::decode("%%%").has_value());
    // Exactly "trusted comment: " is an empty trusted comment, which reads.
    auto empty_comment = Signature::decode(velka::testing::base64(with_line(2, "trusted comment: ")));
    ASSERT_TRUE(empty_comment.has_value());
    EXPECT_EQ(empty_comment->trusted_comment, "");
}

TEST(SignedVersion, FollowsTheFirstVersionSegment)
{
    using enum SignedVersionRequirement;
    struct Case {
        char const* comment;
        char const* announced;
        SignedVersionRequirement requirement;
        bool accepted;
    };
    // Segments are separated by tabs and only the first one starting with version: counts, so a
    // second one that matches does not help. Versions are compared as text: 1.4 is not 1.4.0, and
    // a +b1 suffix makes a difference. A leading v is dropped from v1.4.0 but not from v1.4. An
    // empty version is a mismatch, whereas a segment with a space in front is no version at all
    // and passes when the version is optional.
    Case const cases[] = {
        { "version:1.4.0", "1.4.0", Optional, true },
        { "timestamp:1\tfile:x\tversion:1.4.0", "1.4.0", Required, true },
        { "timestamp:1\tfile:x\tversion:1.4.0", "1.4.1", Optional, false },
        { "version:v1.4.0\tother", "1.4.0", Required, true },
        { "version:1.4.0+b1", "1.4.0", Optional, false },
        { "version:1.4.0\tversion:1.4.1", "1.4.1", Optional, false },
        { "timestamp:1\tfile:x", "1.4.0", Optional, true },
        { "timestamp:1\tfile:x", "1.4.0", Required, false },
        { "", "1.4.0", Required, false },
        { " version:1.4.1", "1.4.0", Optional, true },
        { "version:1.4", "1.4", Required, true },
        { "version:v1.4", "1.4", Required, false },
        { "version:1.4", "1.4.0", Optional, false },
        { "version:", "1.4.0", Optional, false },
    };
    for (auto const& c : cases) {
        auto result = check_signed_version(c.comment, c.announced, c.requirement);
        EXPECT_EQ(result.has_value(), c.accepted) << c.comment << " / " << c.announced;
    }
    // The announced version differs in its last number only, and the message must name both, the
    // signed one first.
    auto mismatch = check_signed_version("a\tversion:1.4.0", "1.4.1", Optional);
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_EQ(mismatch.error().message,
        "The update was signed for version 1.4.0 but the update endpoint announced version 1.4.1. The endpoint "
        "response may have been tampered with to force installing a different release.");
}
