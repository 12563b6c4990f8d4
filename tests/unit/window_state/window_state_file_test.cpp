#include "window_state/window_state_file.h"

#include <gtest/gtest.h>

using namespace velka::window_state;

namespace {

// The writer must reproduce this byte for byte: two-space indentation, members in this order and
// no line break at the end.
constexpr char const principal_file[] = R"({
  "principal": {
    "width": 1180,
    "height": 820,
    "x": -20,
    "y": 40,
    "prev_x": 100,
    "prev_y": 120,
    "maximized": true,
    "visible": false,
    "decorated": true,
    "fullscreen": false
  }
})";

// The six numbers all differ, so two swapped fields would be noticed. The order of the values
// matches the members in the text above.
WindowState const principal_state { 1180, 820, -20, 40, 100, 120, true, false, true, false };

TEST(WindowStateFileWriter, WritesTheExactBytes)
{
    EXPECT_EQ(write_window_state_file({ { "principal", principal_state } }), principal_file);
    EXPECT_EQ(write_window_state_file({}), "{}");
}

TEST(WindowStateFileWriter, SeparatesLabelsAndEscapesThem)
{
    // The second label mixes characters that must be escaped (quote, backslash, line break and
    // control character 1) with a slash and a two-byte UTF-8 letter that must pass through
    // unchanged.
    WindowStateMap states { { "a", {} }, { "b\"\\\n\x01/\xc3\xa9", {} } };
    auto text = write_window_state_file(states);
    // The searched fragment starts with the end of the first record, so it checks the comma
    // between records as well as the escaped label.
    EXPECT_NE(text.find("  },\n  \"b\\\"\\\\\\n\\u0001/\xc3\xa9\": {\n"), std::string::npos) << text;
    auto read = read_window_state_file(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, states);

    // Bytes that are not UTF-8 would make the whole file unreadable: they are written as U+FFFD.
    auto lossy = read_window_state_file(write_window_state_file({ { "c\xff", {} } }));
    ASSERT_TRUE(lossy);
    EXPECT_TRUE(lossy->contains("c\xEF\xBF\xBD"));
}

// Takes the members without braces, which lets a case append, drop or repeat a member as plain
// text.
std::string record(std::string members) { return R"({"principal": {)" + members + "}}"; }

// Holds the same values as principal_state, so cases built on it differ from a valid record only
// in what they add.
std::string const all_members = R"("width": 1180, "height": 820, "x": -20, "y": 40, "prev_x": 100, "prev_y": 120,
    "maximized": true, "visible": false, "decorated": true, "fullscreen": false)";

// The name becomes part of the test name, so it may hold only letters and digits and must be
// unique in the table.
struct ReadCase {
    char const* name;
    std::string text;
    bool accepted;
};

class WindowStateFileReader : public testing::TestWithParam<ReadCase> { };

// Every accepted case must give principal_state, whatever its spelling. That is why the duplicate
// label case fills its first record with ones: keeping the first instead of the later one would
// fail the comparison.
TEST_P(WindowStateFileReader, AcceptsExactlyTheFormat)
{
    auto const& c = GetParam();
    auto read = read_window_state_file(c.text);
    // An assertion that stops the test, since the map must not be read when the parse has failed.
    ASSERT_EQ(read.has_value(), c.accepted) << c.text;
    if (c.accepted) {
        EXPECT_EQ(read->at("principal"), principal_state);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowStateFileReader,
    testing::Values(
        ReadCase { "AsWritten", principal_file, true },
        ReadCase { "BlanksEverywhere", " \n\t{ \"principal\" :\r\n{" + all_members + "\n} } \n ", true },
        ReadCase { "MembersInAnyOrder", record(R"("fullscreen": false, "decorated": true, "visible": false, "maximized": true,
            "prev_y": 120, "prev_x": 100, "y": 40, "x": -20, "height": 820, "width": 1180)"), true },
        ReadCase { "ExtraMembersOfAnyKind", record(all_members + R"(, "extra": 1.5, "nested": {"a": [1, {"width": "no"}], "b": null}, "s": "x")"), true },
        ReadCase { "ArrayForm", R"({"principal": [1180, 820, -20, 40, 100, 120, true, false, true, false]})", true },
        ReadCase { "LaterDuplicateLabelWins", R"({"principal": [1, 1, 1, 1, 1, 1, false, false, false, false], "principal": {)" + all_members + "}}", true },
        ReadCase { "MissingFullscreen", record(R"("width": 1180, "height": 820, "x": -20, "y": 40, "prev_x": 100, "prev_y": 120,
            "maximized": true, "visible": false, "decorated": true)"), false },
        ReadCase { "NegativeWidth", R"({"principal": [-1, 820, -20, 40, 100, 120, true, false, true, false]})", false },
        ReadCase { "FractionalWidth", R"({"principal": [1.5, 820, -20, 40, 100, 120, true, false, true, false]})", false },
        ReadCase { "WholeNumberWithFraction", R"({"principal": [1180.0, 820, -20, 40, 100, 120, true, false, true, false]})", false },
        ReadCase { "Exponent", R"({"principal": [1e3, 820, -20, 40, 100, 120, true, false, true, false]})", false },
        // No window system takes a side beyond the signed 32-bit range.
        ReadCase { "WidthBeyondSigned32", R"({"principal": [2147483648, 820, -20, 40, 100, 120, true, false, true, false]})", false },
        ReadCase { "HeightAllOnes", R"({"principal": [1180, 4294967295, -20, 40, 100, 120, true, false, true, false]})", false },
        ReadCase { "WidthBeyondUnsigned32", R"({"principal": [4294967296, 820, -20, 40, 100, 120, true, false, true, false]})", false },
        ReadCase { "XBeyondSigned32", R"({"principal": [1, 820, 2147483648, 40, 100, 120, true, false, true, false]})", false },
        ReadCase { "XBelowSigned32", R"({"principal": [1, 820, -2147483649, 40, 100, 120, true, false, true, false]})", false },
        ReadCase { "HugeNumber", R"({"principal": [99999999999999999999999, 820, -20, 40, 100, 120, true, false, true, false]})", false },
        ReadCase { "DuplicateMember", record(all_members + R"(, "x": -20)"), false },
        ReadCase { "TextAfterTheFinalBrace", std::string(principal_file) + "x", false },
        ReadCase { "ByteOrderMark", "\xEF\xBB\xBF" + std::string(principal_file), false },
        ReadCase { "SecondDocument", std::string(principal_file) + "{}", false },
        ReadCase { "NumberAsBoolean", record(R"("width": 1180, "height": 820, "x": -20, "y": 40, "prev_x": 100, "prev_y": 120,
            "maximized": 1, "visible": false, "decorated": true, "fullscreen": false)"), false },
        ReadCase { "NullMember", record(R"("width": null, "height": 820, "x": -20, "y": 40, "prev_x": 100, "prev_y": 120,
            "maximized": true, "visible": false, "decorated": true, "fullscreen": false)"), false },
        ReadCase { "ArrayTooShort", R"({"principal": [1180, 820, -20, 40, 100, 120, true, false, true]})", false },
        ReadCase { "ArrayTooLong", R"({"principal": [1180, 820, -20, 40, 100, 120, true, false, true, false, false]})", false },
        ReadCase { "ArrayWrongOrder", R"({"principal": [true, 820, -20, 40, 100, 120, 1180, false, true, false]})", false },
        ReadCase { "RecordNotAnObject", R"({"principal": 5})", false },
        ReadCase { "TopLevelArray", "[]", false },
        ReadCase { "Empty", "", false },
        ReadCase { "Truncated", std::string(principal_file).substr(0, 60), false },
        ReadCase { "TrailingComma", record(all_members + ","), false },
        // An unknown member may nest, within reason: the file's nesting is bounded like any outside JSON.
        ReadCase { "NestedExtraWithinTheBound", record(all_members + R"(, "extra": )" + std::string(30, '[') + std::string(30, ']')), true },
        ReadCase { "NestedExtraBeyondTheBound", record(all_members + R"(, "extra": )" + std::string(31, '[') + std::string(31, ']')), false },
        ReadCase { "DeeplyNestedExtra", record(all_members + R"(, "extra": )" + std::string(200'000, '[') + std::string(200'000, ']')), false }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(WindowStateFileReaderEdges, ReadsTheEdgesAndAnEmptyObject)
{
    auto read = read_window_state_file(R"({"e": [2147483647, 0, -2147483648, 2147483647, -0, 0, false, true, true, true]})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at("e"), (WindowState { 2147483647u, 0, -2147483648, 2147483647, 0, 0, false, true, true, true }));
    auto empty = read_window_state_file(" {} ");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

}
