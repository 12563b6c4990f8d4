/*
 * Describes a tray icon as plain data: its looks, its menu and the function that receives its
 * mouse events together with the application.
 */
#pragma once

#include "platform/image.h"
#include "platform/menu.h"

#include <functional>
#include <optional>
#include <string>

namespace velka::platform {

enum class MouseButton {
    Left,
    Right,
    Middle,
};

enum class ButtonState {
    Down,
    Up,
};

enum class TrayEventKind {
    Click,
    DoubleClick,
    Enter,
    Move,
    Leave,
};

struct TrayEvent {
    TrayEventKind kind;
    MouseButton button { MouseButton::Left };
    ButtonState state { ButtonState::Up };
};

/* Declared only, which is enough for the reference in on_event's signature. */
class App;

struct TrayIcon {
    std::string id;
    std::string tooltip;
    std::optional<Image> icon;
    Menu menu;
    bool menu_on_left_click { true };
    std::function<void(App&, TrayEvent const&)> on_event;
};

}
