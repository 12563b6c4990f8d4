#pragma once

#include "platform/app_badge.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace velka::platform::windows_backend {

// The taskbar's overlay on a window's button (ITaskbarList3::SetOverlayIcon). The taskbar takes
// a copy of the icon: the caller may destroy it once the call returns. A null icon takes the
// overlay off.
class TaskbarOverlay {
public:
    virtual ~TaskbarOverlay() = default;
    virtual void set_overlay(HWND, HICON, std::wstring const& description) = 0;
};

// The shell's own taskbar, reached on first use from the main thread (COM is initialized there).
std::shared_ptr<TaskbarOverlay> system_taskbar_overlay();

// The badge drawn by the program on its windows' taskbar buttons: a red disc with "1" to "9" or
// "9+", a red dot for a flag, and a Spanish description for screen readers. A button takes an
// overlay only once the shell has created it ("TaskbarButtonCreated"); one that comes later (the
// window shown for the first time, Explorer restarted) gets the badge of the moment.
class TaskbarBadge final : public AppBadge {
public:
    explicit TaskbarBadge(std::shared_ptr<TaskbarOverlay>);

    void show(Badge const&) override;
    void clear_before_exit() override;

    void button_created(HWND);
    void forget(HWND);

private:
    void apply(HWND) const;

    std::shared_ptr<TaskbarOverlay> m_overlay;
    Badge m_badge;
    std::vector<HWND> m_buttons;
};

// The overlay icon for a badge, at the system's small icon size; null for no badge.
HICON draw_badge_icon(Badge const&);

}
