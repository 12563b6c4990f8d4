/*
 * Reads a channel's id from the text a page passes and sends messages to that channel by running a
 * script in its window.
 */
#include "platform/bridge_channel.h"
#include "platform/app.h"

#include <charconv>

namespace velka::platform {

static constexpr std::string_view channel_prefix = "__CHANNEL__:";

Result<BridgeChannel> BridgeChannel::parse(std::string_view text, std::string window_label)
{
    if (!text.starts_with(channel_prefix))
        return failure("invalid channel string");
    auto digits = text.substr(channel_prefix.size());
    std::uint32_t id = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // The digits must fill the rest: "__CHANNEL__:7" gives 7, while "7x" or a number beyond 32
    // bits fails.
    if (digits.empty() || error != std::errc {} || end != digits.data() + digits.size())
        return failure("invalid channel string");
    return BridgeChannel(id, std::move(window_label));
}

void BridgeChannel::send(App const& app, std::string json_message) const
{
    std::string script = "window.__VELKA_BRIDGE__.deliver(" + std::to_string(m_id) + ", " + json_message + ");";
    // Captures the label, not a Window pointer, since the window may close before this runs; the
    // message is then dropped.
    app.run_on_main_thread([app, label = m_window_label, script = std::move(script)] {
        if (Window* window = app.get_window(label))
            window->evaluate_script(script);
    });
}

}
