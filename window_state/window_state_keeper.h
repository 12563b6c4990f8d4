#pragma once

#include "lib/result/result.h"
#include "platform/geometry.h"
#include "platform/window.h"
#include "platform/window_event.h"
#include "window_state/restore_lock.h"
#include "window_state/window_state.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velka::window_state {

struct WindowStateSettings {
    std::string file_name { ".window-state.json" };
    // What is restored at creation, tracked and saved at exit.
    StateFlags state_flags { StateFlags::All };
    // Labels never tracked.
    std::vector<std::string> denylist;
    // Labels tracked but not restored at creation.
    std::vector<std::string> skip_initial_state;
};

// Whether bringing a record up to date from its window replaces the saved size.
enum class SavedSize {
    Replace,
    Keep,
};

using LiveWindowLookup = std::function<platform::Window*(std::string_view label)>;

// The state records of every window label, kept while the program runs: restored into windows,
// updated from their events and written out on request. Main thread.
class WindowStateKeeper {
public:
    explicit WindowStateKeeper(WindowStateSettings);

    WindowStateSettings const& settings() const { return m_settings; }
    void load(WindowStateMap);
    WindowStateMap records() const;

    // Restores the new window (unless told not to) and starts tracking it.
    void window_created(platform::Window&, std::vector<platform::Monitor> const&);
    Result<> restore(platform::Window&, StateFlags, std::vector<platform::Monitor> const&);
    void window_event(platform::Window&, platform::WindowEvent const&);

    // Brings every record of a live window up to date, then returns all records; a failed window
    // query fails the whole.
    Result<WindowStateMap> collect(LiveWindowLookup const&, StateFlags);

private:
    bool is_denied(std::string const& label) const;
    void track_move(platform::Window&, platform::PhysicalPosition);
    void track_resize(platform::Window&, platform::PhysicalSize);
    SavedSize saved_size_for(std::string const& label) const;

    WindowStateSettings const m_settings;
    // Taken before m_cache_lock, never the other way round.
    RestoreLock m_restore_lock;
    mutable std::mutex m_cache_lock;
    WindowStateMap m_cache;
    // Labels whose saved size was cut to fit the screen when restored: their record keeps the
    // size as saved until the user resizes the window. Guarded by m_cache_lock.
    std::set<std::string, std::less<>> m_sizes_kept_as_saved;
};

}
