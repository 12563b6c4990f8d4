#pragma once

namespace velka::shell {

// The ids by which the program's own menu items reach the menu command dispatcher.
inline constexpr char const new_conversation_id[] = "nueva";
inline constexpr char const reload_id[] = "recargar";
inline constexpr char const help_id[] = "ayuda";
inline constexpr char const support_id[] = "soporte";
inline constexpr char const tray_open_id[] = "bandeja_abrir";
inline constexpr char const tray_new_conversation_id[] = "bandeja_nueva";

}
