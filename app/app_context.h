#pragma once

#include "app/access/access_table.h"
#include "app/configuration.h"

namespace velka::app {

// The program's own part of the application context, next to what the shell needs.
struct AppContext {
    Configuration configuration;
    access::AccessTable access_table;
};

}
