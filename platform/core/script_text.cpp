#include "platform/script_text.h"

#include "lib/bounded_json/bounded_json.h"

namespace velka::platform {

std::string render_script(std::string script, std::string_view placeholder, std::string_view value)
{
    // The search resumes after the inserted value, so a placeholder inside it stays. The
    // placeholder must not be empty.
    for (auto at = script.find(placeholder); at != std::string::npos; at = script.find(placeholder, at + value.size()))
        script.replace(at, placeholder.size(), value);
    return script;
}

std::string script_string(std::string_view text)
{
    return bounded_json::text(nlohmann::json(text));
}

}
