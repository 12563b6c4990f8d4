#pragma once

#include "platform/backend.h"

namespace velka::platform {

class App;

// Handles one message that a page posted to the host.
void route_page_message(App&, PageMessage);

}
