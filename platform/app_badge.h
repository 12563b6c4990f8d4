#pragma once

#include <cstdint>

namespace velka::platform {

// What the program's icon shows beside it: nothing, a mark without a number, or a count.
struct Badge {
    enum class Kind {
        Nothing,
        Flag,
        Count,
    };

    Kind kind { Kind::Nothing };
    // Above zero when the kind is Count; zero otherwise.
    std::uint64_t count { 0 };

    bool operator==(Badge const&) const = default;
};

// Where the desktop shows the program's badge: the program's icon in docks and panels, or the
// taskbar button of the program's windows. Main thread.
class AppBadge {
public:
    virtual ~AppBadge() = default;

    // Replaces what the desktop shows; a window whose taskbar button is not there yet gets the
    // badge once it is.
    virtual void show(Badge const&) = 0;
    // Takes the badge off before the program ends, and returns once the desktop has been told.
    virtual void clear_before_exit() = 0;
};

}
