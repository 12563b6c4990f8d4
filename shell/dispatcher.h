#pragma once

#include "platform/app.h"

#include <string>
#include <string_view>

namespace velka::shell {

// Acts only on a page of the service: elsewhere (the boot page, another host) it does nothing.
std::string new_conversation_script(std::string_view service_host);
inline constexpr char const reload_script[] = "location.reload()";
std::string help_address(std::string_view service_origin);
std::string support_link(std::string_view support_email);

// The application-wide menu event handler, for the menu bar and the tray menu alike. Ids it
// does not know are ignored; no action reports a failure.
void dispatch_menu_event(platform::App&, std::string const& id);

}
