#include "platform/menu_access_key.h"

#include <gtest/gtest.h>

using velka::platform::label_with_access_key;

namespace {

struct Case {
    char const* label;
    char access_key;
    char marker;
    char const* marked;
};

TEST(MenuAccessKey, MarksTheFirstMatchingLetterAndDoublesTheLabelsOwnMarkers)
{
    for (auto const& c : std::vector<Case> {
             { "Archivo", 'A', '_', "_Archivo" },
             // The letter in either case, the first one only.
             { "Ventana", 'n', '&', "Ve&ntana" },
             { "Ayuda", 'U', '_', "Ay_uda" },
             { "Edición", 'E', '&', "&Edición" },
             // The label's own markers show as themselves, before and after the key.
             { "Escribir a so_porte@velka.test", 'E', '_', "_Escribir a so__porte@velka.test" },
             { "A&B", 'b', '&', "A&&&B" },
             { "A&B", 'b', '_', "A&_B" },
             // No key, or one the label lacks: nothing is marked.
             { "Pan_talla", 0, '_', "Pan__talla" },
             { "Ver", 'x', '&', "Ver" },
             // A letter never matches inside a multi-byte character.
             { "\xC3\x81rbol", 'A', '_', "\xC3\x81rbol" },
             { "", 'A', '_', "" },
         }) {
        EXPECT_EQ(label_with_access_key(c.label, c.access_key, c.marker), c.marked) << c.label;
    }
}

}
