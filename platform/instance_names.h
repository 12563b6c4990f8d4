#pragma once

#include <string>

namespace velka::platform {

// The names of the single-instance objects of a backend (Windows: the named mutex, and the class
// and title of the hidden message window), derived from the application identifier unchanged (no
// prefix, no version suffix) so that every version of the program finds every other.
struct InstanceNames {
    std::string mutex;
    std::string window_class;
    std::string window_title;
};

inline InstanceNames instance_names(std::string const& app_id)
{
    return { app_id + "-sim", app_id + "-sic", app_id + "-siw" };
}

}
