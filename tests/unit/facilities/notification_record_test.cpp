/*
 * Feeds JSON texts to the notification record reader and the action type reader, and checks what
 * is accepted, which fields come out and what a refusal says. The record reader takes raw text, so
 * syntax, nesting depth and member types are all judged in one call. The action type reader takes
 * an already parsed value, so only its shape can be wrong. Both return a result that has to be
 * tested before its value is read, which is why a success assertion stands before the field
 * checks.
 */
#include "facilities/notification_record.h"

#include <gtest/gtest.h>

using namespace velka::facilities;

TEST(NotificationRecord, EveryMemberIsOptionalAndUnknownMembersAreIgnored)
{
    auto empty = read_notification_record_text("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->title);
    EXPECT_FALSE(empty->id);

    // The id is the lowest signed 32-bit value, the inclusive end of the accepted range. Members
    // such as "actions": "no" and "requireInteraction": "yes" show that a member the reader does
    // not know may hold a value of whatever type.
    auto full = read_notification_record_text(R"({"id": -2147483648, "channelId": "c", "title": "Hola", "body": "Mundo",
        "schedule": {"at": 1}, "largeBody": "l", "summary": "s", "actionTypeId": "t", "group": "g", "groupSummary": true,
        "sound": "Mail", "inboxLines": ["a", "b"], "icon": "i", "largeIcon": "li", "iconColor": "#fff",
        "attachments": [{"id": "a", "url": "u"}], "extra": {"any": [1, null]}, "ongoing": false, "autoCancel": true,
        "silent": true, "when": 1700000000000, "usesChronometer": false, "chronometerCountDown": false,
        "tag": 5, "data": {"x": 1}, "badge": 7, "image": [], "actions": "no", "requireInteraction": "yes"})");
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(full->id, -2147483648);
    EXPECT_EQ(full->title, "Hola");
    EXPECT_EQ(full->body, "Mundo");
    EXPECT_EQ(full->sound, "Mail");
    EXPECT_EQ(full->action_type_id, "t");
    // A member without a field of its own is ignored but not lost: the text in given still parses
    // as JSON and holds tag with its number.
    EXPECT_EQ(nlohmann::json::parse(full->given)["tag"], 5);
}

TEST(NotificationRecord, AMemberOfTheWrongTypeIsRefusedWithItsName)
{
    struct Case {
        char const* json;
        char const* member;
    };
    // The two large ids lie one step outside the signed 32-bit range, whose ends are -2147483648
    // and 2147483647. Nothing is converted: 1.5 is not rounded and "1" is not read as a number.
    // One bad element is enough to refuse a list, and the error then names the list's member.
    Case const cases[] = {
        { R"({"title": 5})", "title" },
        { R"({"body": {"x": 1}})", "body" },
        { R"({"id": 2147483648})", "id" },
        { R"({"id": -2147483649})", "id" },
        { R"({"id": 1.5})", "id" },
        { R"({"id": "1"})", "id" },
        { R"({"when": 1.5})", "when" },
        { R"({"silent": "true"})", "silent" },
        { R"({"inboxLines": ["a", 1]})", "inboxLines" },
        { R"({"attachments": ["a"]})", "attachments" },
        { R"({"extra": []})", "extra" },
        { R"({"schedule": "mañana"})", "schedule" },
        { R"({"sound": true})", "sound" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.json);
        auto record = read_notification_record_text(test.json);
        ASSERT_FALSE(record);
        // The quotes belong to the search: a bare id would already be found inside the word
        // "invalid" that can open the message.
        EXPECT_NE(record.error().message.find(std::string("\"") + test.member + "\""), std::string::npos) << record.error().message;
    }
    // The first text is valid JSON but not an object, the second is not JSON at all.
    EXPECT_FALSE(read_notification_record_text("[]"));
    EXPECT_FALSE(read_notification_record_text("no"));
}

TEST(NotificationRecord, NullCountsAsAbsent)
{
    auto record = read_notification_record_text(R"({"title": null, "id": null})");
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->title);
}

TEST(ActionTypes, ReadsIdsAndTitlesAndChecksTheRest)
{
    auto types = read_action_types(nlohmann::json::parse(R"([{"id": "mensaje", "customDismissAction": true,
        "actions": [{"id": "responder", "title": "Responder", "input": true, "inputPlaceholder": "…"}, {"id": "leer", "title": "Leído"}]}])"));
    ASSERT_TRUE(types) << types.error().message;
    ASSERT_EQ(types->size(), 1u);
    EXPECT_EQ(types->at(0).actions.size(), 2u);
    EXPECT_EQ(types->at(0).actions[1].title, "Leído");
    // In order: not a list, no id, no actions, an action without a title, and an input that is not
    // a boolean.
    for (char const* bad : { R"({})", R"([{"actions": []}])", R"([{"id": "x"}])", R"([{"id": "x", "actions": [{"id": "a"}]}])",
             R"([{"id": "x", "actions": [{"id": "a", "title": "b", "input": "yes"}]}])" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(read_action_types(nlohmann::json::parse(bad)));
    }
}

// Copying the record recurses once per level: a deep record must be refused before any copy.
TEST(NotificationRecord, ADeeplyNestedRecordIsRefusedWithoutExhaustingTheStack)
{
    std::size_t const levels = 200'000;
    auto deep = read_notification_record_text(R"({"title": "Hola", "extra": {"a": )" + std::string(levels, '[') + std::string(levels, ']') + "}}");
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "invalid notification: the JSON text nests deeper than 64 levels");

    // The record and extra are two levels and the 62 arrays make 64, so this text sits exactly on
    // the limit and must still be read.
    auto nested = read_notification_record_text(R"({"extra": {"a": )" + std::string(62, '[') + std::string(62, ']') + "}}");
    EXPECT_TRUE(nested) << nested.error().message;
}
