#include "window_state/window_state_keeper.h"

#include <algorithm>
#include <array>

namespace velka::window_state {

using platform::Monitor;
using platform::PhysicalPosition;
using platform::PhysicalSize;
using platform::Window;

WindowStateKeeper::WindowStateKeeper(WindowStateSettings settings)
    : m_settings(std::move(settings))
{
}

void WindowStateKeeper::load(WindowStateMap records)
{
    std::scoped_lock guard(m_cache_lock);
    m_cache = std::move(records);
}

WindowStateMap WindowStateKeeper::records() const
{
    std::scoped_lock guard(m_cache_lock);
    // The copy is made while the guard still holds the lock, so the caller gets a consistent
    // snapshot.
    return m_cache;
}

bool WindowStateKeeper::is_denied(std::string const& label) const
{
    return std::ranges::find(m_settings.denylist, label) != m_settings.denylist.end();
}

void WindowStateKeeper::window_created(Window& window, std::vector<Monitor> const& monitors)
{
    auto const& label = window.label();
    if (is_denied(label))
        return;
    if (std::ranges::find(m_settings.skip_initial_state, label) == m_settings.skip_initial_state.end()) {
        // The window stays as far as the restore got.
        (void)restore(window, m_settings.state_flags, monitors);
    }
    // Locked only now because restore takes this same non-recursive mutex itself.
    std::scoped_lock guard(m_cache_lock);
    // Guarantees a record even if the restore was skipped or failed, since the event handlers
    // ignore labels without one. An existing record is left untouched.
    m_cache.try_emplace(label);
}

// Whether any corner of the saved rectangle lies on a monitor. The corners are computed in
// signed 32-bit arithmetic, wrapping as the saved numbers may make them.
static bool is_on_some_monitor(WindowState const& state, std::vector<Monitor> const& monitors)
{
    auto add = [](std::int32_t a, std::uint32_t b) {
        // Unsigned addition wraps where signed overflow would be undefined: x = 2147483647 with
        // width 1 gives -2147483648.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + b);
    };
    std::array<PhysicalPosition, 4> const corners { {
        { state.x, state.y },
        { add(state.x, state.width), state.y },
        { state.x, add(state.y, state.height) },
        { add(state.x, state.width), add(state.y, state.height) },
    } };
    auto contains = [](Monitor const& monitor, PhysicalPosition corner) {
        auto const& area = monitor.area;
        // Widened to 64 bits so that adding the monitor's size cannot overflow. The right and
        // bottom edges are exclusive: on a monitor with left 0 and width 1920, x = 1919 is inside
        // and x = 1920 is not.
        std::int64_t const left = area.position.x;
        std::int64_t const top = area.position.y;
        return left <= corner.x && corner.x < left + area.size.width && top <= corner.y && corner.y < top + area.size.height;
    };
    return std::ranges::any_of(monitors, [&](Monitor const& monitor) {
        return std::ranges::any_of(corners, [&](PhysicalPosition corner) { return contains(monitor, corner); });
    });
}

// A saved size larger than every monitor would put the window's controls off the screen: it is
// cut to the work area of the largest monitor. With no work area known, it stays as saved.
static PhysicalSize size_that_fits(PhysicalSize saved, std::vector<Monitor> const& monitors)
{
    auto const by_work_area = [](Monitor const& monitor) {
        return std::uint64_t { monitor.work_area.size.width } * monitor.work_area.size.height;
    };
    auto const largest = std::ranges::max_element(monitors, {}, by_work_area);
    if (largest == monitors.end() || by_work_area(*largest) == 0)
        return saved;
    auto const& area = largest->work_area.size;
    return { std::min(saved.width, area.width), std::min(saved.height, area.height) };
}

// Applies a saved record; returns whether the size had to be cut to fit the screen.
static Result<bool> apply_record(Window& window, WindowState const& state, StateFlags flags, std::vector<Monitor> const& monitors)
{
    bool size_cut = false;
    if (has_any(flags, StateFlags::Decorations))
        TRY(window.set_decorations(state.decorated));
    if (has_any(flags, StateFlags::Position) && window.can_be_placed() && is_on_some_monitor(state, monitors)) {
        PhysicalPosition const position = state.maximized ? PhysicalPosition { state.prev_x, state.prev_y } : PhysicalPosition { state.x, state.y };
        TRY(window.set_outer_position(position));
    }
    if (has_any(flags, StateFlags::Size)) {
        PhysicalSize const saved { state.width, state.height };
        PhysicalSize const size = size_that_fits(saved, monitors);
        size_cut = size != saved;
        TRY(window.set_inner_size(size));
    }
    if (has_any(flags, StateFlags::Maximized) && state.maximized)
        TRY(window.maximize());
    if (has_any(flags, StateFlags::Fullscreen))
        TRY(window.set_fullscreen(state.fullscreen));
    if (has_any(flags, StateFlags::Visible) && state.visible) {
        TRY(window.show());
        TRY(window.set_focus());
    }
    return size_cut;
}

static Result<WindowState> present_state(Window const& window, StateFlags flags)
{
    WindowState state;
    if (has_any(flags, StateFlags::Size)) {
        auto size = TRY(window.inner_size());
        state.width = size.width;
        state.height = size.height;
    }
    if (has_any(flags, StateFlags::Position) && window.can_be_placed()) {
        auto position = TRY(window.outer_position());
        state.x = position.x;
        state.y = position.y;
    }
    if (has_any(flags, StateFlags::Maximized))
        state.maximized = TRY(window.is_maximized());
    if (has_any(flags, StateFlags::Visible))
        state.visible = TRY(window.is_visible());
    if (has_any(flags, StateFlags::Decorations))
        state.decorated = TRY(window.is_decorated());
    if (has_any(flags, StateFlags::Fullscreen))
        state.fullscreen = TRY(window.is_fullscreen());
    return state;
}

Result<> WindowStateKeeper::restore(Window& window, StateFlags flags, std::vector<Monitor> const& monitors)
{
    std::scoped_lock restore_guard(m_restore_lock);
    std::scoped_lock cache_guard(m_cache_lock);
    auto record = m_cache.find(window.label());
    if (record != m_cache.end() && !record->second.is_default()) {
        // A size cut to fit stays in the record as saved, for a later start on a larger
        // screen, until the user resizes the window.
        auto size_cut = apply_record(window, record->second, flags, monitors);
        if (size_cut && *size_cut)
            m_sizes_kept_as_saved.insert(window.label());
        else
            m_sizes_kept_as_saved.erase(window.label());
        if (!size_cut)
            return failure(size_cut.error());
        return {};
    }

    m_cache.insert_or_assign(window.label(), TRY(present_state(window, flags)));
    if (has_any(flags, StateFlags::Visible)) {
        TRY(window.show());
        TRY(window.set_focus());
    }
    return {};
}

SavedSize WindowStateKeeper::saved_size_for(std::string const& label) const
{
    return m_sizes_kept_as_saved.contains(label) ? SavedSize::Keep : SavedSize::Replace;
}

// A failed query counts as "no".
static bool answer_or_no(Result<bool> const& answer) { return answer && *answer; }

void WindowStateKeeper::track_move(Window& window, PhysicalPosition position)
{
    std::unique_lock restore_guard(m_restore_lock, std::try_to_lock);
    if (!restore_guard.owns_lock() || !window.can_be_placed() || answer_or_no(window.is_minimized()))
        return;
    std::scoped_lock guard(m_cache_lock);
    auto record = m_cache.find(window.label());
    if (record == m_cache.end())
        return;
    auto& state = record->second;
    state.prev_x = state.x;
    state.prev_y = state.y;
    state.x = position.x;
    state.y = position.y;
}

void WindowStateKeeper::track_resize(Window& window, PhysicalSize size)
{
    std::unique_lock restore_guard(m_restore_lock, std::try_to_lock);
    if (!restore_guard.owns_lock() || answer_or_no(window.is_minimized()) || answer_or_no(window.is_maximized()))
        return;
    std::scoped_lock guard(m_cache_lock);
    auto record = m_cache.find(window.label());
    if (record == m_cache.end())
        return;
    record->second.width = size.width;
    record->second.height = size.height;
    m_sizes_kept_as_saved.erase(window.label());
}

static Result<> update_from_window(WindowState& state, Window const& window, StateFlags flags, SavedSize saved_size)
{
    bool maximized = false;
    bool minimized = false;
    if (has_any(flags, StateFlags::Maximized | StateFlags::Position | StateFlags::Size))
        maximized = TRY(window.is_maximized());
    if (has_any(flags, StateFlags::Position | StateFlags::Size))
        minimized = TRY(window.is_minimized());
    if (has_any(flags, StateFlags::Maximized))
        state.maximized = maximized;
    if (has_any(flags, StateFlags::Fullscreen))
        state.fullscreen = TRY(window.is_fullscreen());
    if (has_any(flags, StateFlags::Decorations))
        state.decorated = TRY(window.is_decorated());
    if (has_any(flags, StateFlags::Visible))
        state.visible = TRY(window.is_visible());
    bool const normal = !maximized && !minimized;
    if (has_any(flags, StateFlags::Size) && normal && saved_size == SavedSize::Replace) {
        auto size = TRY(window.inner_size());
        if (size.width != 0 && size.height != 0) {
            state.width = size.width;
            state.height = size.height;
        }
    }
    if (has_any(flags, StateFlags::Position) && normal && window.can_be_placed()) {
        auto position = TRY(window.outer_position());
        state.x = position.x;
        state.y = position.y;
    }
    return {};
}

void WindowStateKeeper::window_event(Window& window, platform::WindowEvent const& event)
{
    if (is_denied(window.label()))
        return;
    StateFlags const flags = m_settings.state_flags;
    if (auto const* moved = std::get_if<platform::WindowMoved>(&event)) {
        if (has_any(flags, StateFlags::Position))
            track_move(window, moved->position);
    } else if (auto const* resized = std::get_if<platform::WindowResized>(&event)) {
        if (has_any(flags, StateFlags::Size))
            track_resize(window, resized->size);
    } else if (std::holds_alternative<platform::WindowCloseRequested>(event)) {
        std::scoped_lock guard(m_cache_lock);
        auto record = m_cache.find(window.label());
        if (record != m_cache.end())
            (void)update_from_window(record->second, window, flags, saved_size_for(record->first));
    }
}

Result<WindowStateMap> WindowStateKeeper::collect(LiveWindowLookup const& live_window, StateFlags flags)
{
    std::scoped_lock guard(m_cache_lock);
    for (auto& [label, state] : m_cache) {
        if (auto* window = live_window(label))
            TRY(update_from_window(state, *window, flags, saved_size_for(label)));
    }
    return m_cache;
}

}
