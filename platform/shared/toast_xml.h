#pragma once

#include "platform/desktop_notifications.h"

#include <string>
#include <string_view>

namespace velka::platform {

// The XML of a Windows toast for a notification (UTF-8): the summary and, when there is one, the
// body as the generic template's two lines; the audio of the sound table; one button for each
// action but the "default" one, which is the click on the toast itself. A click reports the
// toast's launch text, a button its arguments: both are the action's id.
std::string toast_xml(DesktopNotification const&);

// The text as XML character data or attribute value: the markup characters escaped, and the
// characters that XML 1.0 does not allow (the C0 controls but tab, line feed and carriage
// return) left out, since the toast would not be shown at all with them.
std::string xml_escaped(std::string_view text);

}
