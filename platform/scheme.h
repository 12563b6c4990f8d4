#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velka::platform {

// One request that a web view makes to the program's own URL scheme. The body is ignored.
struct SchemeRequest {
    std::string method;
    std::string uri;
};

struct SchemeResponse {
    int status { 200 };
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;

    std::string const* header(std::string_view name) const
    {
        for (auto const& [key, value] : headers) {
            if (key == name)
                return &value;
        }
        return nullptr;
    }
};

// Answers every request of the scheme; called on the main thread, one request at a time.
using SchemeHandler = std::function<SchemeResponse(SchemeRequest const&)>;

}
