#pragma once

#include "platform/app_badge.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace velka::platform::linux_backend {

// The badge as docks and panels read it: the com.canonical.Unity.LauncherEntry signal "Update"
// on the session bus, naming the program's desktop entry as application://<desktop file id>,
// with "count" (int64) and "count-visible". The protocol has no mark without a number: a flag
// is the count 1, which every reader draws, where a visible count of 0 is drawn by some as "0"
// and by others not at all.
class DockBadge final : public AppBadge {
public:
    // On a connection of the caller's choice; takes a reference.
    DockBadge(GDBusConnection*, std::string const& desktop_file_id);
    ~DockBadge() override;
    DockBadge(DockBadge const&) = delete;
    DockBadge& operator=(DockBadge const&) = delete;

    void show(Badge const&) override;
    void clear_before_exit() override;

private:
    GDBusConnection* m_connection;
    std::string m_application_uri;
    std::string m_object_path;
    // Whether the desktop shows a badge of this run, which the end of the run takes off.
    bool m_showing { false };
};

}
