/*
 * Lists the platform's own facilities in a fixed order, setting nothing but the name of each.
 */
#include "platform/builtin_facilities.h"

namespace velka::platform {

std::vector<Facility> builtin_facilities()
{
    std::vector<Facility> facilities;
    for (char const* name : { "path", "event", "window", "webview", "app", "resources", "image", "menu", "tray", "channel" })
        facilities.push_back(Facility { .name = name });
    return facilities;
}

}
