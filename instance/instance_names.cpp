/*
 * Derives three distinct names from one identifier by appending fixed suffixes.
 */
#include "instance/instance_names.h"

namespace velka::instance {

InstanceNames instance_names(std::string const& app_id)
{
    return { app_id + "-sim", app_id + "-sic", app_id + "-siw" };
}

}
