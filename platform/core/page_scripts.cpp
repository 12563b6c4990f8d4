/*
 * Builds the scripts that web views receive, in two steps. The first composes a list shared by all
 * windows, with the invocation key and system name filled in; the second takes that list by value
 * and writes one window's labels into its metadata entry. The two agree on the position of that
 * entry, so reordering the list means changing metadata_index too.
 */
#include "platform/core/page_scripts.h"
#include "platform/script_text.h"
#include "platform/shell_scripts.h"
#include "platform/app.h"

#include <nlohmann/json.hpp>

namespace velka::platform {

// The metadata script's place in the list; it is rendered for each window.
static constexpr std::size_t metadata_index = 2;

static std::string transport_script(App const& app, std::string_view transport_template)
{
    std::string script = render_script(std::string(transport_template.empty() ? scripts::transport_js : transport_template), "__VELKA_INVOCATION_KEY__", script_string(app.invocation_key()));
    return render_script(std::move(script), "__VELKA_OS_NAME__", script_string(app.os_name()));
}

static std::string main_bridge_script()
{
    // The parts share one function scope: they can use each other's declarations, while the page's
    // global scope gets none of them.
    std::string script = "(function () {\n";
    for (char const* part : { scripts::isolation_js, scripts::routing_js, scripts::core_js, scripts::events_js })
        script += part;
    return script + "})();\n";
}

std::vector<std::string> compose_page_scripts(App const& app, std::string_view transport_template)
{
    std::vector<std::string> scripts { scripts::shell_flag_js, transport_script(app, transport_template), scripts::metadata_js, main_bridge_script() };
    for (auto const& facility : app.facilities()) {
        // The closing text follows on the same line, so a page script must not end in a line
        // comment without a line break.
        if (!facility.page_script.empty())
            scripts.push_back("(function () { " + facility.page_script + " })();");
    }
    return scripts;
}

std::vector<std::string> window_page_scripts(std::vector<std::string> scripts, std::string_view window_label,
    std::string_view webview_label)
{
    // A list too short to hold the metadata is returned unchanged.
    if (scripts.size() > metadata_index) {
        auto& metadata = scripts[metadata_index];
        metadata = render_script(std::move(metadata), "__VELKA_WINDOW_LABEL__", script_string(window_label));
        metadata = render_script(std::move(metadata), "__VELKA_WEBVIEW_LABEL__", script_string(webview_label));
    }
    return scripts;
}

}
