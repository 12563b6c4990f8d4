#pragma once

#include "platform/app.h"
#include "platform/image.h"
#include "platform/tray_icon.h"

#include <optional>
#include <string>
#include <string_view>

namespace velka::shell {

inline constexpr char const tray_icon_id[] = "velka";

// The tray icon with its menu ("Abrir " + product, "Nueva conversación", "Salir de " + product),
// the product's name as its tooltip. Without an image the icon is added without one.
platform::TrayIcon build_tray_icon(std::string_view product_name, std::optional<platform::Image> image);

// Brings the main window forward when the left button is released over the icon.
void handle_tray_event(platform::App&, platform::TrayEvent const&);

}
