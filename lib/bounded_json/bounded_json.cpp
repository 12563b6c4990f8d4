#include "lib/bounded_json/bounded_json.h"

namespace velka::bounded_json {

namespace {

struct TooDeep { };

}

Result<nlohmann::json> parse(std::string_view text, std::size_t max_depth)
{
    using Event = nlohmann::json::parse_event_t;
    // The callback sees the depth of the value that a bracket opens, counted from 0 at the top.
    auto check_depth = [max_depth](int depth, Event event, nlohmann::json&) {
        if ((event == Event::object_start || event == Event::array_start) && static_cast<std::size_t>(depth) >= max_depth)
            throw TooDeep {};
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), check_depth);
    } catch (TooDeep const&) {
        return failure("the JSON text nests deeper than " + std::to_string(max_depth) + " levels");
    } catch (nlohmann::json::exception const& error) {
        return failure(error.what());
    }
}

}
