/*
 * Compiles a remote address pattern in two steps, parsing the text into components and then
 * building the matcher, so that wider defaults can be set in between.
 */
#include "access/address_pattern.h"

namespace velka::access {

static bool is_empty(std::optional<std::string> const& component)
{
    return !component || component->empty();
}

Result<AddressPattern> AddressPattern::compile(std::string source)
{
    auto parsed = parse_url_pattern_string(source);
    if (!parsed)
        return failure("the address pattern `" + source + "` does not parse: " + parsed.error().message);
    UrlPatternInit init = std::move(parsed.value());
    // A bare "/" counts as no path and becomes "*", while a path such as "/app" is kept as
    // written.
    if (is_empty(init.pathname) || *init.pathname == "/")
        init.pathname = "*";
    if (is_empty(init.search))
        init.search = "*";
    if (is_empty(init.hash))
        init.hash = "*";
    auto pattern = UrlPattern::create(init);
    if (!pattern)
        return failure("the address pattern `" + source + "` does not compile: " + pattern.error().message);
    // The source is moved last because both failure messages above quote it.
    return AddressPattern(std::move(source), std::move(pattern.value()));
}

bool AddressPattern::matches(std::string_view url) const
{
    return m_pattern.test(url);
}

}
