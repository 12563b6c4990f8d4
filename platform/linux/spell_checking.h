#pragma once

#include <webkit2/webkit2.h>

namespace velka::platform::linux_backend {

// Checks spelling in the page's text fields in the user's own languages (the system's language
// list) that have a dictionary installed, and in no other. Each dictionary costs megabytes, so
// they load when the user first focuses an editable field in any frame of the web view; the
// page's own scripts see nothing of the watch.
void enable_spell_checking_on_first_edit(WebKitWebView*);

}
