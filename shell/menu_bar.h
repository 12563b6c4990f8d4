#pragma once

#include "config/configuration.h"
#include "platform/menu.h"

#include <string>
#include <string_view>

namespace velka::shell {

// The label of the support item: the fixed words and the support address.
std::string support_label(std::string_view support_email);

// The program's menu bar: "Archivo", "Edición", "Ver", "Ventana" and "Ayuda". No label carries
// an access-key marker.
platform::Menu build_menu_bar(config::Configuration const&);

}
