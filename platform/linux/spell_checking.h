#pragma once

#include <webkit2/webkit2.h>

namespace velka::platform::linux_backend {

// Checks spelling in the page's text fields in the user's languages (from the locale) that have
// a dictionary installed, and in Spanish and US English when theirs are.
void enable_spell_checking(WebKitWebContext*);

}
