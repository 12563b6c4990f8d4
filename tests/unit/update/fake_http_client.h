/*
 * Stands in for the HTTP client in updater tests. A test registers answers by address, get() looks
 * up the requested address and plays the answer to the handler as a head and two body chunks, and
 * requests() then shows what was asked.
 */
#pragma once

#include "update/http_client.h"

#include <map>
#include <string>
#include <vector>

namespace velka::testing {

// Canned answers by address, for the logic above the HTTP client. A real server on loopback
// covers the client itself.
struct FakeAnswer {
    enum class Kind {
        Response,
        NoConnection,
        BrokenBody,
    };
    Kind kind { Kind::Response };
    unsigned status { 200 };
    std::string body;
    std::vector<update::HttpHeader> headers;
    // Where the answer came from after redirects; the requested address when empty.
    std::string redirected_to;
};

class FakeHttpClient final : public update::HttpClient {
public:
    // A second answer for the same address replaces the first.
    void answer(std::string url, FakeAnswer answer) { m_answers[std::move(url)] = std::move(answer); }
    std::vector<update::HttpRequest> const& requests() const { return m_requests; }

    Result<> get(update::HttpRequest const& request, update::HttpResponseHandler& handler) override
    {
        // Recorded before the lookup, so a request that fails to connect is counted too.
        m_requests.push_back(request);
        auto it = m_answers.find(request.url);
        // An address without an answer behaves like an unreachable server.
        if (it == m_answers.end() || it->second.kind == FakeAnswer::Kind::NoConnection)
            return failure("Could not connect to " + request.url);
        auto const& answer = it->second;
        // A handler that skips the body ends the request successfully, even for a BrokenBody
        // answer.
        if (handler.on_head({ answer.redirected_to.empty() ? request.url : answer.redirected_to, answer.status, "", answer.headers })
            == update::BodyAction::Skip)
            return {};
        auto const* data = reinterpret_cast<std::uint8_t const*>(answer.body.data());
        // Splitting makes handlers join chunks: five bytes arrive as two and three. BrokenBody
        // fails between the halves.
        auto half = answer.body.size() / 2;
        TRY(handler.on_body({ data, half }));
        if (answer.kind == FakeAnswer::Kind::BrokenBody)
            return failure("Connection reset while reading the body");
        TRY(handler.on_body({ data + half, answer.body.size() - half }));
        return {};
    }

private:
    std::map<std::string, FakeAnswer> m_answers;
    std::vector<update::HttpRequest> m_requests;
};

}
