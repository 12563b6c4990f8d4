/*
 * Holds one page call with its origin and labels, and passes at most one reply, a result or a
 * rejection, to the function that settles it.
 */
#include "platform/call.h"

#include <atomic>

namespace velka::platform {

struct Call::Settlement {
    std::atomic<bool> done { false };
    Settle settle;
};

Call::Call(std::string command, CallArguments arguments, CallOrigin origin, std::string window_label,
    std::string webview_label, Settle settle, CallHeaders headers)
    : m_command(std::move(command))
    , m_arguments(std::move(arguments))
    , m_headers(std::move(headers))
    , m_origin(std::move(origin))
    , m_window_label(std::move(window_label))
    , m_webview_label(std::move(webview_label))
    , m_settlement(std::make_shared<Settlement>())
{
    m_settlement->settle = std::move(settle);
}

void Call::settle(CallReply reply) const
{
    // The exchange tests and sets in one step, so of two threads replying at once only one goes
    // on; later replies are silently discarded.
    if (m_settlement->done.exchange(true))
        return;
    if (m_settlement->settle)
        m_settlement->settle(std::move(reply));
}

void Call::resolve_json(std::string json) const
{
    settle(CallReply { true, CallReply::Kind::Json, std::move(json), {} });
}

void Call::resolve_text(std::string text) const
{
    settle(CallReply { true, CallReply::Kind::Text, std::move(text), {} });
}

void Call::resolve_bytes(std::vector<std::uint8_t> bytes) const
{
    settle(CallReply { true, CallReply::Kind::Bytes, {}, std::move(bytes) });
}

void Call::reject(std::string text) const
{
    settle(CallReply { false, CallReply::Kind::Text, std::move(text), {} });
}

bool Call::settled() const
{
    // This can be true while the settle function is still running, because the flag is set first.
    return m_settlement->done.load();
}

}
