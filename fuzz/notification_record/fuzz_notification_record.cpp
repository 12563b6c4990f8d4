// The notification record and action type readers take any JSON a page sends; a record that is
// read is within the bounds of what a notification carries.
#include "facilities/notification_record.h"
#include "lib/bounded_json/bounded_json.h"
#include "platform/call_arguments.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    // What a record that was read carries stays within its bounds.
    if (auto record = velka::facilities::read_notification_record_text(text)) {
        if (record->title.value_or("").size() > velka::facilities::max_title_bytes
            || record->body.value_or("").size() > velka::facilities::max_body_bytes
            || record->given.size() > velka::facilities::max_record_bytes)
            std::abort();
    }
    if (auto json = velka::bounded_json::parse(text, velka::platform::max_argument_depth))
        (void)velka::facilities::read_action_types(*json);
    return 0;
}
