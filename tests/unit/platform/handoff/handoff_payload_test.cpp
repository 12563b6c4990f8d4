/*
 * Pins the byte form of a hand-off in both directions. A table of payloads runs through
 * decode_handoff, where kind 1543 splits at NULs, kind 1542 splits at bars up to the first NUL,
 * and the other kinds tried give no value. The encoder's bytes are compared exactly and once
 * decoded again, so the two functions must change together.
 */
#include "platform/handoff_payload.h"

#include <gtest/gtest.h>

using namespace velka::platform;

namespace {

// Copies by iterator, so NULs inside the view survive; a literal that holds them needs the s
// suffix, or the view ends at the first one.
std::vector<std::uint8_t> bytes(std::string_view text) { return { text.begin(), text.end() }; }

struct DecodeCase {
    char const* name;
    std::uint32_t kind;
    std::string payload;
    // No value means the kind was ignored, which differs from an empty payload of a known kind:
    // that gives an empty directory and no arguments.
    std::optional<Handoff> expected;
};

class HandoffDecode : public testing::TestWithParam<DecodeCase> { };

TEST_P(HandoffDecode, ReadsWhatTheReceiverHandsTheCallback)
{
    auto const& c = GetParam();
    EXPECT_EQ(decode_handoff(c.kind, bytes(c.payload)), c.expected);
}

using namespace std::string_literals;

// Each NUL opens one more argument: "/d", NUL, "x", NUL gives directory "/d" and arguments "x" and
// "". The literals around "A" are split because a hex escape would swallow that letter as another
// digit.
INSTANTIATE_TEST_SUITE_P(Cases, HandoffDecode,
    testing::Values(
        DecodeCase { "DirectoryProgramAndTwoArguments", 1543, "/home/ana\0/usr/bin/velka\0A\0B with blank"s,
            Handoff { "/home/ana", { "/usr/bin/velka", "A", "B with blank" } } },
        DecodeCase { "NoSeparatorIsAllDirectory", 1543, "/home/ana", Handoff { "/home/ana", {} } },
        DecodeCase { "TrailingNulIsAnEmptyArgument", 1543, "/d\0x\0"s, Handoff { "/d", { "x", "" } } },
        DecodeCase { "EmptyPiecesCount", 1543, "\0\0"s, Handoff { "", { "", "" } } },
        DecodeCase { "EmptyPayload", 1543, "", Handoff { "", {} } },
        DecodeCase { "BarFormStopsAtTheFirstNul", 1542, "D|X|Y\0ignored|Z"s, Handoff { "D", { "X", "Y" } } },
        DecodeCase { "BarFormWithoutNul", 1542, "D|X|", Handoff { "D", { "X", "" } } },
        DecodeCase { "NulInsideTheNulFormIsNoBar", 1543, "a|b\0c|d"s, Handoff { "a|b", { "c|d" } } },
        DecodeCase { "InvalidUtf8BecomesReplacement", 1543, "/d\xff\0\xe2\x82"s + "A",
            Handoff { "/d\xEF\xBF\xBD", { "\xEF\xBF\xBD" "A" } } },
        DecodeCase { "SurrogateBytesAreInvalid", 1542, "\xed\xa0\x80|ok", Handoff { "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", { "ok" } } },
        DecodeCase { "OtherKindIsIgnored", 7, "/d\0a"s, std::nullopt },
        DecodeCase { "KindZeroIsIgnored", 0, "", std::nullopt }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(HandoffEncode, WritesDirectoryThenNulBeforeEachArgumentAndNoTrailingNul)
{
    auto payload = encode_handoff("D", { "/usr/bin/velka", "A", "B with blank" });
    EXPECT_EQ(payload, bytes("D\0/usr/bin/velka\0A\0B with blank"s));
    EXPECT_EQ(decode_handoff(1543, payload), (Handoff { "D", { "/usr/bin/velka", "A", "B with blank" } }));
}

TEST(HandoffEncode, ReplacesWhatIsNotUtf8AndKeepsEmptyArguments)
{
    EXPECT_EQ(encode_handoff("", { "", "\x80" }), bytes("\0\0\xEF\xBF\xBD"s));
    EXPECT_EQ(encode_handoff("caf\xc3\xa9", {}), bytes("caf\xc3\xa9"));
}

// A payload past the bound is ignored as a malformed one is, in both forms; one at the bound is read.
TEST(HandoffDecode, IgnoresAPayloadOverTheBound)
{
    for (std::uint32_t kind : { 1542u, 1543u }) {
        std::vector<std::uint8_t> payload(max_handoff_payload_bytes, 'a');
        // A separator at index 1 leaves a one-byte directory and a single argument of the bound
        // less 2 bytes.
        payload[1] = kind == 1542 ? '|' : '\0';
        auto at_bound = decode_handoff(kind, payload);
        ASSERT_TRUE(at_bound) << kind;
        EXPECT_EQ(at_bound->working_directory, "a");
        EXPECT_EQ(at_bound->arguments.at(0).size(), max_handoff_payload_bytes - 2);
        payload.push_back('a');
        EXPECT_EQ(decode_handoff(kind, payload), std::nullopt) << kind;
    }
}

TEST(HandoffAnswer, IsOneForEveryKind)
{
    EXPECT_EQ(handoff_answer, 1u);
}

}
