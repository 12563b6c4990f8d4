#include "platform/bridge_channel.h"
#include "platform/app.h"

#include <algorithm>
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

static void run_in_window(App const& app, std::string label, std::string script)
{
    app.run_on_main_thread([app, label = std::move(label), script = std::move(script)] {
        if (Window* window = app.get_window(label))
            window->evaluate_script(script);
    });
}

void BridgeChannel::send(App const& app, std::string json_message) const
{
    run_in_window(app, m_window_label, "window.__VELKA_BRIDGE__.deliver(" + std::to_string(m_id) + ", " + json_message + ");");
}

void BridgeChannel::send_to_each(App const& app, std::vector<BridgeChannel> const& channels, std::string json_message)
{
    std::vector<std::string> labels;
    for (auto const& channel : channels) {
        if (std::find(labels.begin(), labels.end(), channel.window_label()) == labels.end())
            labels.push_back(channel.window_label());
    }
    if (labels.size() == 1 && channels.size() == 1) {
        channels.front().send(app, std::move(json_message));
        return;
    }
    for (auto const& label : labels) {
        std::string ids;
        for (auto const& channel : channels) {
            if (channel.window_label() == label)
                ids += (ids.empty() ? "" : ",") + std::to_string(channel.id());
        }
        run_in_window(app, label,
            "(function (message) { for (const id of [" + ids + "]) window.__VELKA_BRIDGE__.deliver(id, message); })("
                + json_message + ");");
    }
}

}
