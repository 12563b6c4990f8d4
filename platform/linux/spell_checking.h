#pragma once

#include <webkit2/webkit2.h>

namespace velka::platform::linux_backend {

// Checks spelling in the page's text fields in the user's languages (from the locale) that have
// a dictionary installed, and in Spanish and US English when theirs are. Loading the
// dictionaries is the largest cost of a start, so it waits until the user first focuses an
// editable field in any frame of the web view; the page's own scripts see nothing of the watch.
void enable_spell_checking_on_first_edit(WebKitWebView*);

}
