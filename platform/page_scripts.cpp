/*
 * Wraps each facility's non-empty page script in a function of its own, so that variables declared
 * in one stay out of the others.
 */
#include "platform/page_scripts.h"
#include "platform/app.h"

namespace velka::platform {

std::vector<std::string> compose_page_scripts(App const& app)
{
    std::vector<std::string> scripts;
    for (auto const& facility : app.facilities()) {
        if (!facility.page_script.empty())
            scripts.push_back("(function () { " + facility.page_script + " })();");
    }
    return scripts;
}

}
