/*
 * Both ways of posting hand route_page_message a reply function that leads back to the caller's
 * answer. A framed call gets a fresh number that its reply must repeat, while a ready-made body
 * has its reply passed on unchanged.
 */
#include "platform/testing/page_caller.h"
#include "platform/core/page_router.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace velka::platform::testing {

std::string page_envelope(std::string const& key, std::uint32_t reply_id, std::string const& origin, std::string const& call_json)
{
    return key + std::to_string(reply_id) + " " + origin + "\n" + call_json;
}

void PageCaller::post(App& app, std::string const& origin, std::string const& call_json, Answer answer, std::string const& window_label)
{
    // Counting starts at 1, so a reply without an id, read as 0 below, does not match.
    std::uint32_t const reply_id = ++m_last_reply_id;
    PageMessage message {
        .window_label = window_label,
        .webview_label = window_label,
        .body = page_envelope(app.invocation_key(), reply_id, origin, call_json),
        .reply = [reply_id, answer = std::move(answer)](std::string framed) {
            auto reply = nlohmann::json::parse(framed);
            if (reply.value("id", 0u) != reply_id)
                throw std::logic_error("an answer with another call's reply id: " + framed);
            // Without the id, a test can compare answers whatever number the call had.
            reply.erase("id");
            answer(reply.dump());
        },
    };
    route_page_message(app, std::move(message), dropped);
}

void PageCaller::post_body(App& app, std::string body, Answer answer, std::string const& window_label)
{
    PageMessage message {
        .window_label = window_label,
        .webview_label = window_label,
        .body = std::move(body),
        .reply = [answer = std::move(answer)](std::string framed) { answer(framed); },
    };
    route_page_message(app, std::move(message), dropped);
}

}
