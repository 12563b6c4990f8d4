#pragma once

#include "lib/result/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velka::platform {

class App;

// A receiver in a page that a command was given as an argument ("__CHANNEL__:" + id): the host
// can send it any number of messages later, from any thread, and they arrive in sending order.
class BridgeChannel {
public:
    static Result<BridgeChannel> parse(std::string_view text, std::string window_label);

    std::uint32_t id() const { return m_id; }
    std::string const& window_label() const { return m_window_label; }

    // Delivers a JSON value to the channel's page, on the main thread. A window that has gone
    // takes nothing; a page that has gone ignores it.
    void send(App const&, std::string json_message) const;
    // Delivers one JSON value to each of the channels, in their order: the value travels to each
    // window once, in one script, whatever the number of its channels there.
    static void send_to_each(App const&, std::vector<BridgeChannel> const&, std::string json_message);

private:
    BridgeChannel(std::uint32_t id, std::string window_label)
        : m_id(id)
        , m_window_label(std::move(window_label))
    {
    }

    std::uint32_t m_id;
    std::string m_window_label;
};

}
