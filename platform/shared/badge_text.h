#pragma once

#include "platform/app_badge.h"

#include <string>

namespace velka::platform {

// What a badge drawn by the program itself reads: "1" to "9", then "9+", and nothing for a
// flag (drawn as a dot) or for no badge.
std::string badge_label(Badge const&);

// The badge as a screen reader says it, in the program's language: "1 mensaje sin leer",
// "3 mensajes sin leer", "Mensajes sin leer" for a flag; empty for no badge.
std::string badge_description(Badge const&);

}
