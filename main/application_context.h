#pragma once

#include "config/configuration.h"
#include "lib/result/result.h"
#include "platform/backend.h"
#include "platform/context.h"

namespace velka::program {

// Builds the whole application context around the configuration: package information, the
// default window icon, the built-in assets with their scheme handler, and the access rules.
Result<platform::Context> build_application_context(platform::Backend const&, config::Configuration);

}
