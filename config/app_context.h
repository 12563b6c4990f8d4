#pragma once

#include "config/configuration.h"

namespace velka::config {

// The program's own part of the application context, next to what the platform needs. The
// access rules are not in it: the platform's access decision holds them.
struct AppContext {
    Configuration configuration;
};

}
