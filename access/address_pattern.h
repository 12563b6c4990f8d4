#pragma once

#include "lib/result/result.h"
#include "lib/urlpattern/url_pattern.h"

#include <string>
#include <string_view>

namespace velka::access {

// A remote address pattern: URL Pattern syntax, compiled with the access rules' own defaults
// (an empty or absent path, or "/", and an empty or absent query or fragment accept anything).
// It keeps its source text next to the compiled form.
class AddressPattern {
public:
    static Result<AddressPattern> compile(std::string source);

    std::string const& source() const { return m_source; }
    bool matches(std::string_view url) const;

private:
    AddressPattern(std::string source, UrlPattern pattern)
        : m_source(std::move(source))
        , m_pattern(std::move(pattern))
    {
    }

    std::string m_source;
    UrlPattern m_pattern;
};

}
