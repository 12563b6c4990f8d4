#pragma once

#include "platform/facility.h"

#include <cstddef>

namespace velka::facilities {

// Where the page may assume permission without asking the host: set, the notification
// script's permission becomes "granted" at once after every page load.
enum class NotificationScriptFlag {
    PermissionGrantedAtOnce,
    AskHost,
};

// Page listeners per event that a window keeps. A page registers one or a few; a window delivers
// only to the document it shows, and the listeners of documents it showed before are never
// removed by them, so past the bound the window's oldest listener goes first. One click is sent to
// a window once, whatever the number of its listeners.
inline constexpr std::size_t max_listeners_per_document = 64;

// Bytes of notification records kept for clicks, over every notification that may still be
// clicked: sixteen of the largest records, or thousands of ordinary ones (a few hundred bytes
// each). Past it the oldest records are forgotten, and a click on their notification sends nothing.
inline constexpr std::size_t max_kept_record_bytes = 16 * 1024 * 1024;

// The "notification" facility: the notification script for pages and the host commands that
// show desktop notifications and report clicks on them to the page's listeners.
platform::Facility notification_facility(NotificationScriptFlag);

}
