/*
 * Checks the two texts made from an unread badge: the short label and the description in Spanish.
 */
#include "platform/shared/badge_text.h"

#include <gtest/gtest.h>

using namespace velka::platform;
using Kind = Badge::Kind;

TEST(BadgeText, LabelAndDescription)
{
    struct Case {
        Badge badge;
        char const* label;
        char const* description;
    };
    // The label stops at one digit, so 10 gives "9+", while the description keeps the full number
    // and turns singular at 1. A flag has no number: its label is empty, but it is still
    // described.
    for (auto const& [badge, label, description] : std::initializer_list<Case> {
             { {}, "", "" },
             { { Kind::Flag, 0 }, "", "Mensajes sin leer" },
             { { Kind::Count, 1 }, "1", "1 mensaje sin leer" },
             { { Kind::Count, 3 }, "3", "3 mensajes sin leer" },
             { { Kind::Count, 9 }, "9", "9 mensajes sin leer" },
             { { Kind::Count, 10 }, "9+", "10 mensajes sin leer" },
             { { Kind::Count, 9007199254740991 }, "9+", "9007199254740991 mensajes sin leer" },
         }) {
        EXPECT_EQ(badge_label(badge), label) << description;
        EXPECT_EQ(badge_description(badge), description);
    }
}
