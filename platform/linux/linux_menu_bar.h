#pragma once

#include "platform/menu.h"

namespace velka::platform::linux_backend {

class LinuxBackend;
class LinuxWindow;

// Puts a menu bar of the model, with its accelerators, at the top of the window. Its items run
// their commands through the backend's delegate.
void add_menu_bar(LinuxBackend&, LinuxWindow&, Menu const&);

}
