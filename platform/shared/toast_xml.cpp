/*
 * Builds the toast as one string: the opening tag, the visual part, the buttons and the audio, in
 * that order. Texts and ids taken from the notification go through xml_escaped before they are
 * joined, so a quote or an angle bracket in them cannot end an attribute or open an element. The
 * default action makes no button; its presence puts the launch text on the opening tag instead.
 */
#include "platform/shared/toast_xml.h"
#include "platform/shared/notification_sound.h"

#include <algorithm>

namespace velka::platform {

// Both the id looked for among the actions and the launch text written, so that a click on the
// toast reports the id of that action.
static constexpr char const default_action[] = "default";

std::string xml_escaped(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default:
            // The cast keeps the bytes of multi-byte UTF-8 characters, which are negative where
            // char is signed and would fail the comparison with 0x20.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                escaped += c;
            break;
        }
    }
    return escaped;
}

static std::string audio_element(std::optional<std::string> const& sound)
{
    auto const audio = toast_audio(sound);
    if (audio.silent)
        return "<audio silent=\"true\"/>";
    if (audio.source)
        return "<audio src=\"" + xml_escaped(*audio.source) + "\"/>";
    // No element: the system's default notification sound.
    return {};
}

static std::string actions_element(std::vector<NotificationAction> const& actions)
{
    std::string buttons;
    for (auto const& action : actions) {
        if (action.id == default_action)
            continue;
        buttons += "<action content=\"" + xml_escaped(action.label) + "\" arguments=\"" + xml_escaped(action.id)
            + "\" activationType=\"foreground\"/>";
    }
    // With no action but the default one, the element is left out rather than written empty.
    return buttons.empty() ? std::string() : "<actions>" + buttons + "</actions>";
}

std::string toast_xml(DesktopNotification const& notification)
{
    auto const& actions = notification.actions;
    bool const clickable = std::any_of(actions.begin(), actions.end(), [](auto const& action) { return action.id == default_action; });
    std::string xml = clickable ? std::string("<toast launch=\"") + default_action + "\">" : std::string("<toast>");
    xml += "<visual><binding template=\"ToastGeneric\"><text>" + xml_escaped(notification.summary) + "</text>";
    if (!notification.body.empty())
        xml += "<text>" + xml_escaped(notification.body) + "</text>";
    xml += "</binding></visual>";
    xml += actions_element(actions);
    xml += audio_element(notification.sound);
    xml += "</toast>";
    return xml;
}

}
