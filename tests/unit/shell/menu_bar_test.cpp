/*
 * Checks the menu bar built from the configuration: its entries and their order, the shortcuts,
 * which entries can be chosen, and the access keys. The menu tree is flattened into rows of plain
 * text, so one table can be compared with the whole bar and a mismatch prints readably. Access
 * keys are checked apart from the rows, as marked labels and as letters that must differ within a
 * menu. Labels and keys are separate fields of an entry, and only label_with_access_key joins
 * them.
 */
#include "shell/menu_bar.h"
#include "platform/accelerator.h"
#include "platform/menu_access_key.h"
#include "lib/utf8/ascii_case.h"
#include "tests/unit/shell/shell_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velka::shell {
namespace {

using platform::StandardKind;

// One entry as the user sees it: the menu it sits in, its label, what it is, its id, the
// shortcut shown beside it and whether it can be chosen.
struct Row {
    std::string menu;
    std::string label;
    std::string kind;
    std::string id;
    std::string shortcut;
    bool enabled;
    // Compares every field, which the comparison of whole row vectors relies on.
    bool operator==(Row const&) const = default;
};

// The test library prints rows through this operator when a comparison fails; without it a
// mismatch would show as raw bytes.
std::ostream& operator<<(std::ostream& out, Row const& row)
{
    return out << row.menu << " | " << row.label << " | " << row.kind << " | " << row.id << " | " << row.shortcut << " | "
               << (row.enabled ? "enabled" : "disabled");
}

// The modifiers are a set of bits and are written in a fixed order, whatever order they were given
// in: Shift and Control with N give "Ctrl+Shift+N". No accelerator gives an empty text, as the
// table has it for entries without a shortcut.
std::string shown(std::optional<platform::Accelerator> const& accelerator)
{
    if (!accelerator)
        return {};
    std::string text;
    if (accelerator->modifiers & static_cast<unsigned>(platform::Modifier::Control))
        text += "Ctrl+";
    if (accelerator->modifiers & static_cast<unsigned>(platform::Modifier::Shift))
        text += "Shift+";
    if (accelerator->modifiers & static_cast<unsigned>(platform::Modifier::Alt))
        text += "Alt+";
    return text + accelerator->key;
}

// There is no default case, so a compiler can warn when a new kind is not handled here. Such a
// kind would show as "?" in the rows and match no line of the table.
std::string kind_name(StandardKind kind)
{
    switch (kind) {
    case StandardKind::Separator: return "separator";
    case StandardKind::CloseWindow: return "close window";
    case StandardKind::Undo: return "undo";
    case StandardKind::Redo: return "redo";
    case StandardKind::Cut: return "cut";
    case StandardKind::Copy: return "copy";
    case StandardKind::Paste: return "paste";
    case StandardKind::SelectAll: return "select all";
    case StandardKind::Fullscreen: return "full screen";
    case StandardKind::Minimize: return "minimize";
    case StandardKind::Maximize: return "maximize";
    case StandardKind::Quit: return "quit";
    }
    return "?";
}

// The shell shows the full-screen item greyed: it has no action on this platform.
bool shown_enabled(StandardKind kind) { return kind != StandardKind::Fullscreen; }

// Every top entry has to be a submenu, since std::get throws on anything else. A standard item has
// no id, and its shortcut is looked up by its kind because the entry itself carries none. A
// submenu within a submenu is reported as a failure and left out of the rows.
std::vector<Row> rows_of(platform::Menu const& menu)
{
    std::vector<Row> rows;
    for (auto const& top : menu.entries) {
        auto const& submenu = std::get<platform::Submenu>(top);
        EXPECT_TRUE(submenu.enabled) << submenu.label;
        for (auto const& entry : submenu.entries) {
            if (auto const* text = std::get_if<platform::TextItem>(&entry)) {
                rows.push_back({ submenu.label, text->label, "text", text->id, shown(text->accelerator), text->enabled });
            } else if (auto const* standard = std::get_if<platform::StandardItem>(&entry)) {
                rows.push_back({ submenu.label, standard->label, kind_name(standard->kind), "",
                    shown(platform::standard_accelerator(standard->kind)), shown_enabled(standard->kind) });
            } else {
                ADD_FAILURE() << "nested submenu in " << submenu.label;
            }
        }
    }
    return rows;
}

TEST(MenuBar, MatchesTheProgramsTable)
{
    std::vector<Row> const expected = {
        { "Archivo", "Nueva conversación", "text", "nueva", "Ctrl+N", true },
        { "Archivo", "", "separator", "", "", true },
        { "Archivo", "Cerrar ventana", "close window", "", "Alt+F4", true },
        { "Edición", "Deshacer", "undo", "", "Ctrl+Z", true },
        { "Edición", "Rehacer", "redo", "", "Ctrl+Y", true },
        { "Edición", "", "separator", "", "", true },
        { "Edición", "Cortar", "cut", "", "Ctrl+X", true },
        { "Edición", "Copiar", "copy", "", "Ctrl+C", true },
        { "Edición", "Pegar", "paste", "", "Ctrl+V", true },
        { "Edición", "Seleccionar todo", "select all", "", "Ctrl+A", true },
        { "Ver", "Recargar", "text", "recargar", "Ctrl+R", true },
        { "Ver", "Pantalla completa", "full screen", "", "", false },
        { "Ventana", "Minimizar", "minimize", "", "Ctrl+M", true },
        { "Ventana", "Ampliar", "maximize", "", "", true },
        { "Ayuda", "Centro de ayuda de VELKA", "text", "ayuda", "", true },
        { "Ayuda", "Escribir a soporte@velka.test", "text", "soporte", "", true },
    };
    auto menu = build_menu_bar(testing::test_configuration());
    // A menu without entries gives no row, so only this count would notice an extra empty one.
    ASSERT_EQ(menu.entries.size(), 5u);
    EXPECT_EQ(rows_of(menu), expected);
}

// '&' and '_' are the characters that Windows and GTK read as access-key markers. Labels have to
// stay plain, so that each platform can add its own marker from the separate access key.
TEST(MenuBar, NoLabelCarriesAnAccessKeyMarker)
{
    auto menu = build_menu_bar(testing::test_configuration());
    std::vector<std::string> labels;
    for (auto const& top : menu.entries) {
        auto const& submenu = std::get<platform::Submenu>(top);
        labels.push_back(submenu.label);
        // Wrapping the one submenu in a menu of its own lets rows_of do the reading.
        for (auto const& row : rows_of(platform::Menu { { submenu } }))
            labels.push_back(row.label);
    }
    for (auto const& label : labels) {
        EXPECT_EQ(label.find('&'), std::string::npos) << label;
        EXPECT_EQ(label.find('_'), std::string::npos) << label;
    }
}

// Each menu and item has the access key a Spanish user expects, a letter of its label that no
// other entry of the same menu has.
TEST(MenuBar, EveryMenuAndItemHasAnAccessKeyOfItsOwnWithinItsMenu)
{
    // The five menus come first, then the items in menu order. The mark stands before the key's
    // letter, which is not always the first: Ver has V, so Ventana takes n, and Copiar has C, so
    // Cortar takes t. An underscore that belongs to the label is doubled, so that it does not read
    // as a mark.
    std::vector<std::string> const expected = {
        "_Archivo", "_Edición", "_Ver", "Ve_ntana", "Ay_uda",
        "_Nueva conversación", "_Cerrar ventana",
        "_Deshacer", "_Rehacer", "Cor_tar", "_Copiar", "_Pegar", "_Seleccionar todo",
        "_Recargar", "_Pantalla completa",
        "_Minimizar", "_Ampliar",
        "_Centro de ayuda de VELKA", "_Escribir a soporte__velka@velka.test",
    };
    auto configuration = testing::test_configuration();
    // An address with an underscore of its own, to bring out the doubling.
    configuration.service.support_email = "soporte_velka@velka.test";
    auto menu = build_menu_bar(configuration);
    std::vector<std::string> marked;
    // Sorting puts equal letters side by side, so one look at neighbours finds any duplicate: a,
    // e, v, n, u becomes a, e, n, u, v and has none. The keys are taken by value, which leaves the
    // caller's list in its order.
    auto check_unique = [&](std::vector<char> keys, std::string const& where) {
        std::ranges::sort(keys);
        EXPECT_EQ(std::ranges::adjacent_find(keys), keys.end()) << where;
    };
    std::vector<char> top_keys;
    for (auto const& top : menu.entries) {
        auto const& submenu = std::get<platform::Submenu>(top);
        marked.push_back(platform::label_with_access_key(submenu.label, submenu.access_key, '_'));
        // Lowered because an access key works in either case: 'A' and 'a' in one menu would clash.
        top_keys.push_back(utf8::ascii_lower(submenu.access_key));
    }
    // The bar is a group of its own. A letter may come back inside a menu, as the A of Archivo
    // does in Ampliar.
    check_unique(top_keys, "the menu bar");
    // A second pass, so that all the menu titles stand in the list before the first item, as in
    // the expected one.
    for (auto const& top : menu.entries) {
        auto const& submenu = std::get<platform::Submenu>(top);
        std::vector<char> keys;
        for (auto const& entry : submenu.entries) {
            if (auto const* text = std::get_if<platform::TextItem>(&entry)) {
                marked.push_back(platform::label_with_access_key(text->label, text->access_key, '_'));
                keys.push_back(utf8::ascii_lower(text->access_key));
            } else if (auto const* standard = std::get_if<platform::StandardItem>(&entry); standard && standard->kind != StandardKind::Separator) {
                // Separators do not get this far: they have no label to mark and would add an
                // empty entry.
                marked.push_back(platform::label_with_access_key(standard->label, standard->access_key, '_'));
                keys.push_back(utf8::ascii_lower(standard->access_key));
            }
        }
        check_unique(keys, submenu.label);
    }
    EXPECT_EQ(marked, expected);
}

TEST(MenuBar, SupportLabelNamesTheAddress)
{
    EXPECT_EQ(support_label("ayuda@otra.example"), "Escribir a ayuda@otra.example");
}

}
}
