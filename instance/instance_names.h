#pragma once

#include <string>

namespace velka::instance {

// The names of the single-instance objects, derived from the application identifier unchanged
// (no prefix, no version suffix) so that every version of the program finds every other.
struct InstanceNames {
    std::string mutex;
    std::string window_class;
    std::string window_title;
};

InstanceNames instance_names(std::string const& app_id);

}
