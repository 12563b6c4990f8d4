#pragma once

#include "platform/backend.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace velka::platform::linux_backend {

// What a browser's user expects of the page beyond what the web view does by itself: zoom keys
// and Ctrl + wheel, the find bar above the page, prompts for the camera, the microphone, the
// screen and the location, spell checking in text fields. Everything it sets up lives as long
// as the web view.
void install_web_view_features(GtkWindow*, GtkBox* layout, WebKitWebView*);

// The context-wide part: the certificate trusted for the service's host, given again to each new
// network process, and downloads saved to the Downloads folder without a dialog, each started by a
// click or by a page of the setup's download origins.
void install_web_context_features(WebKitWebContext*, WebViewSetup const&);

}
