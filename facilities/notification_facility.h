#pragma once

#include "platform/facility.h"

namespace velka::facilities {

// Where the page may assume permission without asking the host: set, the notification
// script's permission becomes "granted" at once after every page load.
enum class NotificationScriptFlag {
    PermissionGrantedAtOnce,
    AskHost,
};

// The "notification" facility: the notification script for pages and the host commands that
// show desktop notifications and report clicks on them to the page's listeners.
platform::Facility notification_facility(NotificationScriptFlag);

}
