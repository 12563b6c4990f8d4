#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velka::platform {

// Where a page call comes from: the program's own app origin, or an address elsewhere.
struct CallOrigin {
    enum class Kind {
        Local,
        Remote,
    };
    Kind kind { Kind::Remote };
    // For a remote call, the page's origin as an address (scheme, host and port).
    std::string url;
};

// The arguments of a call: JSON text, or raw bytes for arrays, ArrayBuffers and typed arrays.
struct CallArguments {
    enum class Kind {
        Json,
        Raw,
    };
    Kind kind { Kind::Json };
    std::string json { "{}" };
    std::vector<std::uint8_t> raw;
};

// The "headers" of a call's options, name and value, ordered by name.
using CallHeaders = std::vector<std::pair<std::string, std::string>>;

// What a settled call answers: a JSON value, a text, or raw bytes; or a rejection with a value.
struct CallReply {
    enum class Kind {
        Json,
        Text,
        Bytes,
    };
    bool ok { true };
    Kind kind { Kind::Json };
    std::string payload;
    std::vector<std::uint8_t> bytes;
};

// One page call as it reaches a command handler. Copies share the same settlement: the first
// resolve or reject wins and later ones do nothing. May be settled from any thread.
class Call {
public:
    using Settle = std::function<void(CallReply)>;

    Call(std::string command, CallArguments arguments, CallOrigin origin, std::string window_label,
        std::string webview_label, Settle settle, CallHeaders headers = {});

    std::string const& command() const { return m_command; }
    CallArguments const& arguments() const { return m_arguments; }
    CallHeaders const& headers() const { return m_headers; }
    CallOrigin const& origin() const { return m_origin; }
    std::string const& window_label() const { return m_window_label; }
    std::string const& webview_label() const { return m_webview_label; }

    void resolve_json(std::string json) const;
    void resolve_text(std::string text) const;
    void resolve_bytes(std::vector<std::uint8_t> bytes) const;
    // Rejects with a text value (the form every refusal and facility error takes).
    void reject(std::string text) const;
    bool settled() const;

private:
    void settle(CallReply) const;

    std::string m_command;
    CallArguments m_arguments;
    CallHeaders m_headers;
    CallOrigin m_origin;
    std::string m_window_label;
    std::string m_webview_label;
    struct Settlement;
    std::shared_ptr<Settlement> m_settlement;
};

}
