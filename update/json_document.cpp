#include "update/json_document.h"

#include <set>
#include <string>
#include <vector>

namespace velka::update {

Result<JsonDocument> parse_json_document(std::string_view text)
{
    using Json = nlohmann::json;
    JsonDocument document;
    std::vector<std::set<std::string>> open_objects;
    auto track_members = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            open_objects.emplace_back();
            break;
        case Json::parse_event_t::key:
            if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second)
                document.duplicates = DuplicateMembers::Present;
            break;
        case Json::parse_event_t::object_end:
            if (!open_objects.empty())
                open_objects.pop_back();
            break;
        default:
            break;
        }
        return true;
    };
    document.value = Json::parse(text.begin(), text.end(), track_members, false);
    if (document.value.is_discarded())
        return failure("the response body is not JSON");
    return document;
}

}
