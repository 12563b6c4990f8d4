#pragma once

#include "platform/app.h"
#include "platform/facility.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace velka::instance {

// Runs in the first instance, on the main thread, for every later launch that handed over.
using ActivationCallback = std::function<void(platform::App&, std::vector<std::string> const& arguments,
    std::string const& working_directory)>;

// How a later instance waits, and where tests see it end; tests replace both.
struct LaterInstanceHooks {
    std::function<void(std::chrono::milliseconds)> sleep;
    // Told the exit code once the later instance has asked its run to end (App::exit while
    // building); the program leaves it empty.
    std::function<void(int exit_code)> end_process;
};

// The guard that keeps one instance per session. Its initialization decides: the first instance
// keeps the instance lock until the clean-up before exit and passes later launches to the
// callback; a later instance hands its directory and command line over and ends with code 0.
platform::Facility single_instance_facility(ActivationCallback);
platform::Facility single_instance_facility(ActivationCallback, LaterInstanceHooks);

}
