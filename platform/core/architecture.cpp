#include "platform/app.h"

namespace velka::platform {

// VELKA_TARGET_ARCH is the build's processor (cmake/VelkaSettings.cmake), set for this file only.
std::string App::architecture() const { return VELKA_TARGET_ARCH; }

}
