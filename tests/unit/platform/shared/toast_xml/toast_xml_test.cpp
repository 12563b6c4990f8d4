/*
 * Compares the XML that toast_xml builds from a DesktopNotification with the exact text expected.
 * The notification helper fills in a fixed application id and, unless told otherwise, the default
 * action alone; visual_start holds the opening markup that such a toast begins with. Element order
 * is part of the expectation: texts, then actions, then audio.
 */
#include "platform/shared/toast_xml.h"

#include <gtest/gtest.h>

using namespace velka::platform;

namespace {

DesktopNotification notification(std::string summary, std::string body, std::optional<std::string> sound,
    std::vector<NotificationAction> actions = { { "default", "" } })
{
    return DesktopNotification { std::move(summary), std::move(body), std::move(actions), "es.velka.app", std::move(sound) };
}

// Fits only a notification that has the default action, since that action is what puts the launch
// attribute on the toast.
std::string const visual_start = "<toast launch=\"default\"><visual><binding template=\"ToastGeneric\">";

}

TEST(ToastXml, TitleBodyAndTheSoundOfTheTable)
{
    struct Case {
        char const* name;
        DesktopNotification given;
        std::string xml;
    };
    // No sound and an unknown name such as Ding both give a silent audio element, while Default
    // gives no audio element. Call3 sits under Notification.Looping, Mail directly under
    // Notification.
    Case const cases[] = {
        { "no sound: silent", notification("Ana", "Hola", std::nullopt),
            visual_start + "<text>Ana</text><text>Hola</text></binding></visual><audio silent=\"true\"/></toast>" },
        { "a name outside the table: silent", notification("Ana", "Hola", "Ding"),
            visual_start + "<text>Ana</text><text>Hola</text></binding></visual><audio silent=\"true\"/></toast>" },
        { "Default: no audio element, the system's sound", notification("Ana", "Hola", "Default"),
            visual_start + "<text>Ana</text><text>Hola</text></binding></visual></toast>" },
        { "Mail", notification("Ana", "Hola", "Mail"),
            visual_start + "<text>Ana</text><text>Hola</text></binding></visual>"
                           "<audio src=\"ms-winsoundevent:Notification.Mail\"/></toast>" },
        { "Call3 loops", notification("Ana", "Hola", "Call3"),
            visual_start + "<text>Ana</text><text>Hola</text></binding></visual>"
                           "<audio src=\"ms-winsoundevent:Notification.Looping.Call3\"/></toast>" },
        { "no body: one line", notification("VELKA", "", "Default"),
            visual_start + "<text>VELKA</text></binding></visual></toast>" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(toast_xml(test.given), test.xml);
    }
}

TEST(ToastXml, TheTextsOfThePageCannotChangeTheMarkup)
{
    // The control characters 0x01 and 0x1f must vanish, since XML 1.0 cannot hold them even
    // escaped; tab, carriage return and line feed are allowed and stay.
    auto const xml = toast_xml(notification("<b>Tom & \"Jerry\"</b>", "it's </text><text>x\x01\x1f\tok\r\n", std::nullopt,
        { { "default", "" }, { "a\"><action content=\"x", "Sí & no" } }));
    // The action's id goes into arguments and its label into content. An unescaped quote in the id
    // would end the attribute and let the rest open a second action element.
    EXPECT_EQ(xml,
        visual_start + "<text>&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;</text>"
                       "<text>it&apos;s &lt;/text&gt;&lt;text&gt;x\tok\r\n</text></binding></visual>"
                       "<actions><action content=\"Sí &amp; no\" arguments=\"a&quot;&gt;&lt;action content=&quot;x\" "
                       "activationType=\"foreground\"/></actions><audio silent=\"true\"/></toast>");
}

TEST(ToastXml, EveryActionButTheClickOnTheToastIsAButtonInItsOrder)
{
    auto const with_buttons = toast_xml(notification("Ana", "¿Vienes?", std::nullopt,
        { { "default", "" }, { "si", "Sí" }, { "no", "No" } }));
    EXPECT_NE(with_buttons.find("<actions><action content=\"Sí\" arguments=\"si\" activationType=\"foreground\"/>"
                                "<action content=\"No\" arguments=\"no\" activationType=\"foreground\"/></actions>"),
        std::string::npos);
    // Without the click action, a click on the toast reports nothing.
    auto const without_click = toast_xml(notification("Ana", "", std::nullopt, { { "si", "Sí" } }));
    EXPECT_TRUE(without_click.starts_with("<toast><visual>"));
    // With the default action alone there are no buttons, and the actions element is left out
    // rather than written empty.
    EXPECT_EQ(toast_xml(notification("Ana", "", std::nullopt)).find("<actions>"), std::string::npos);
}
