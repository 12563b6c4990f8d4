// The notification record and action type readers take any JSON a page sends.
#include "facilities/notification_record.h"
#include "lib/bounded_json/bounded_json.h"
#include "platform/call_arguments.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    (void)velka::facilities::read_notification_record_text(text);
    if (auto json = velka::bounded_json::parse(text, velka::platform::max_argument_depth))
        (void)velka::facilities::read_action_types(*json);
    return 0;
}
