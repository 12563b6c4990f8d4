// The notification record and action type readers take any JSON a page sends.
#include "facilities/notification_record.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    (void)velka::facilities::read_notification_record_text(text);
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_discarded())
        (void)velka::facilities::read_action_types(json);
    return 0;
}
