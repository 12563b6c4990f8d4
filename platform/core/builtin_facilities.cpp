/*
 * Lists the platform's own facilities and gives three of them page scripts, filling the path
 * script with the separators of the system it is built for.
 */
#include "platform/core/builtin_facilities.h"
#include "platform/shell_scripts.h"
#include "platform/core/page_scripts.h"
#include "platform/script_text.h"

namespace velka::platform {

#ifdef _WIN32
static constexpr char const path_separator[] = "\\";
static constexpr char const list_delimiter[] = ";";
#else
static constexpr char const path_separator[] = "/";
static constexpr char const list_delimiter[] = ":";
#endif

static std::string path_script()
{
    std::string script = render_script(scripts::path_js, "__VELKA_PATH_SEPARATOR__", script_string(path_separator));
    return render_script(std::move(script), "__VELKA_LIST_DELIMITER__", script_string(list_delimiter));
}

std::vector<Facility> builtin_facilities()
{
    std::vector<Facility> facilities;
    for (char const* name : { "path", "event", "window", "webview", "app", "resources", "image", "menu", "tray", "channel" })
        facilities.push_back(Facility { .name = name });
    // The scripts are assigned by position, so these indexes must follow the list above: 0 is
    // "path", 1 "event" and 2 "window". Inserting a name before them would move the scripts.
    facilities[0].page_script = path_script();
    facilities[1].page_script = scripts::listener_removal_js;
    facilities[2].page_script = scripts::drag_regions_js;
    return facilities;
}

}
