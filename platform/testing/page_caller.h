#pragma once

#include "platform/app.h"
#include "platform/core/dropped_messages.h"

#include <cstdint>
#include <functional>
#include <string>

namespace velka::platform::testing {

// Posts calls to an application as a page's transport frames them (with the application's own
// key), for tests of commands and their refusals. Answers come back as the JSON text of the
// framed reply without its reply id, after the id has been checked.
class PageCaller {
public:
    using Answer = std::function<void(std::string answer)>;

    // The call is the JSON text of {"cmd", "callback", "error", ...}; origin is the sending
    // document's origin or address.
    void post(App&, std::string const& origin, std::string const& call_json, Answer, std::string const& window_label = "principal");
    // Posts a message body as it stands.
    void post_body(App&, std::string body, Answer, std::string const& window_label = "principal");

    DroppedMessages dropped;

private:
    std::uint32_t m_last_reply_id { 0 };
};

// The envelope that a page's transport sends.
std::string page_envelope(std::string const& key, std::uint32_t reply_id, std::string const& origin, std::string const& call_json);

}
