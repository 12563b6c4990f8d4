#pragma once

#include "platform/app.h"
#include "platform/image.h"
#include "platform/tray.h"

#include <optional>

namespace velka::shell {

inline constexpr char const tray_icon_id[] = "velka";

// The tray icon with its menu ("Abrir VELKA", "Nueva conversación", "Salir de VELKA"). Without
// an image the icon is added without one.
platform::TrayIcon build_tray_icon(std::optional<platform::Image> image);

// Brings the main window forward when the left button is released over the icon.
void handle_tray_event(platform::App&, platform::TrayEvent const&);

}
