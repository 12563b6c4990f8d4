#pragma once

#include "access/access_table.h"
#include "platform/call.h"
#include "platform/context.h"

#include <string_view>
#include <vector>

namespace velka::access {

// The entries that grant a command to a call from this window, web view and origin; empty when
// the call is refused.
std::vector<AccessEntry const*> decide(AccessTable const&, std::string_view command, std::string_view window_label,
    std::string_view webview_label, platform::CallOrigin const&);

// The decision in the form the platform asks it.
platform::AccessDecision access_decision(AccessTable);

}
