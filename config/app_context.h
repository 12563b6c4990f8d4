#pragma once

#include "access/access_table.h"
#include "config/configuration.h"

namespace velka::config {

// The program's own part of the application context, next to what the platform needs.
struct AppContext {
    Configuration configuration;
    access::AccessTable access_table;
};

}
