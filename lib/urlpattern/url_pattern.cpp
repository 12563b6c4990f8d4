/*
 * Builds URL patterns from strings or init records and matches URLs against them. Both create
 * overloads end in process_init, which resolves the record against its base URL; the eight parts
 * are then compiled into one Component each. For matching, a URL string goes through parse_url and
 * an init record through process_init, and both end as eight plain strings in match. A URL matches
 * only if all eight components accept their string. The protocol is handled before port and
 * pathname, because their treatment depends on it.
 */
#include "lib/urlpattern/url_pattern.h"

#include "lib/urlpattern/canonicalize.h"
#include "lib/urlpattern/constructor_string_parser.h"
#include "lib/urlpattern/pattern_parser.h"
#include "lib/urlpattern/url.h"

namespace velka {

using namespace urlpattern;

namespace {

// Selects what process_init produces: Pattern when a pattern is created, where members remain
// pattern text, and Url when a record is matched, where members are canonicalized.
enum class InitType {
    Pattern,
    Url,
};

// Base URL parts are literal text, so they are escaped before they are placed in a pattern;
// otherwise a character with a meaning in pattern syntax could change what is matched.
std::string process_base_url_string(std::string_view input, InitType type)
{
    return type == InitType::Pattern ? escape_pattern_string(input) : std::string(input);
}

// In a pattern the leading slash may also be escaped or open a group, so "\/a" and "{/a}" count as
// absolute. For a URL only a real slash does.
bool is_absolute_pathname(std::string_view input, InitType type)
{
    if (input.empty())
        return false;
    if (input[0] == '/')
        return true;
    if (type == InitType::Url || input.size() < 2)
        return false;
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// One trailing colon is accepted, so "https:" and "https" are equal. Pattern text is returned
// without canonicalization, as create passes canonicalize_protocol to Component::compile for that.
Result<std::string> process_protocol(std::string_view value, InitType type)
{
    if (!value.empty() && value.back() == ':')
        value.remove_suffix(1);
    if (type == InitType::Pattern)
        return std::string(value);
    return canonicalize_protocol(value);
}

Result<std::string> process_with(std::string_view value, InitType type, Result<std::string> (*canonicalize)(std::string_view))
{
    if (type == InitType::Pattern)
        return std::string(value);
    return canonicalize(value);
}

// An empty protocol is treated like a special one, so the value is canonicalized as an ordinary
// path and not as an opaque one.
Result<std::string> process_pathname(std::string_view pathname, std::string_view protocol, InitType type)
{
    if (type == InitType::Pattern)
        return std::string(pathname);
    if (protocol.empty() || is_special_scheme(protocol))
        return canonicalize_pathname(pathname);
    return canonicalize_opaque_pathname(pathname);
}

Result<std::string> process_search(std::string_view value, InitType type)
{
    if (!value.empty() && value.front() == '?')
        value.remove_prefix(1);
    return process_with(value, type, canonicalize_search);
}

Result<std::string> process_hash(std::string_view value, InitType type)
{
    if (!value.empty() && value.front() == '#')
        value.remove_prefix(1);
    return process_with(value, type, canonicalize_hash);
}

// Resolves an init record against its base URL and brings each given member into the form the
// type asks for: pattern syntax, or canonical URL components.
Result<UrlPatternInit> process_init(UrlPatternInit const& init, InitType type)
{
    UrlPatternInit result;
    // For a URL, absent members start as empty strings, which lets exec read all of them without a
    // check. For a pattern they stay unset, so that create can tell them apart and fill in a
    // wildcard.
    if (type == InitType::Url)
        result = { "", "", "", "", "", "", "", "", {} };
    if (init.base_url) {
        auto base = parse_url(*init.base_url);
        if (!base)
            return failure("Invalid base URL: " + *init.base_url);
        // Each flag is true if its member or one before it in this chain was given. The base fills
        // only what comes before the first given member: with just a pathname, the protocol,
        // hostname and port come from the base, but search and hash do not.
        bool protocol = init.protocol.has_value();
        bool hostname = protocol || init.hostname.has_value();
        bool port = hostname || init.port.has_value();
        bool pathname = port || init.pathname.has_value();
        bool search = pathname || init.search.has_value();
        bool hash = search || init.hash.has_value();
        if (!protocol)
            result.protocol = process_base_url_string(base->scheme, type);
        // Credentials are taken from the base only for URLs. A pattern does not inherit them, so
        // its username and password stay open unless they are given.
        if (type != InitType::Pattern && !port && !init.username)
            result.username = process_base_url_string(base->username, type);
        if (type != InitType::Pattern && !port && !init.username && !init.password)
            result.password = process_base_url_string(base->password, type);
        if (!hostname)
            result.hostname = process_base_url_string(base->host.value_or(""), type);
        // Holds only digits or nothing, so it needs no escaping. A base without a port gives an
        // empty string here, not an unset member.
        if (!port)
            result.port = base->serialized_port();
        if (!pathname)
            result.pathname = process_base_url_string(base->serialized_path(), type);
        if (!search)
            result.search = process_base_url_string(base->query.value_or(""), type);
        if (!hash)
            result.hash = process_base_url_string(base->fragment.value_or(""), type);
    }
    if (init.protocol)
        result.protocol = TRY(process_protocol(*init.protocol, type));
    if (init.username)
        result.username = TRY(process_with(*init.username, type, canonicalize_username));
    if (init.password)
        result.password = TRY(process_with(*init.password, type, canonicalize_password));
    if (init.hostname)
        result.hostname = TRY(process_with(*init.hostname, type, canonicalize_hostname));
    // Reads result.protocol, so it must come after the protocol has been set from the base or the
    // record.
    if (init.port) {
        if (type == InitType::Pattern)
            result.port = *init.port;
        else
            result.port = TRY(canonicalize_port_for_protocol(*init.port, result.protocol));
    }
    if (init.pathname) {
        std::string pathname = *init.pathname;
        if (init.base_url) {
            auto base = parse_url(*init.base_url);
            // The base was parsed successfully above, or the function would have returned, so the
            // result is used unchecked. An opaque base path has no folders, so the pathname is
            // then left as given.
            if (!base->has_opaque_path && !is_absolute_pathname(pathname, type)) {
                auto base_path = process_base_url_string(base->serialized_path(), type);
                auto slash = base_path.rfind('/');
                // Keeps the base path up to and including its last slash: with "/a/b" and "c" the
                // slash is at 2, the first 3 characters are "/a/", and the result is "/a/c".
                if (slash != std::string::npos)
                    pathname = base_path.substr(0, slash + 1) + pathname;
            }
        }
        result.pathname = TRY(process_pathname(pathname, result.protocol.value_or(""), type));
    }
    if (init.search)
        result.search = TRY(process_search(*init.search, type));
    if (init.hash)
        result.hash = TRY(process_hash(*init.hash, type));
    return result;
}

// The opening bracket may stand alone, be escaped, or come first in a group, hence the three forms
// "[", "\[" and "{[".
bool hostname_pattern_is_an_ipv6_address(std::string_view input)
{
    if (input.size() < 2)
        return false;
    return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

UrlPatternComponentResult component_result(Component const& component, std::string const& input, Regex::Captures const& captures)
{
    UrlPatternComponentResult result { input, {} };
    // Capture 0 is the whole match, so the name at index 0 belongs to capture 1. A group with no
    // capture is reported with no value rather than left out.
    for (size_t index = 0; index < component.group_names.size(); ++index)
        result.groups.emplace_back(component.group_names[index], index + 1 < captures.size() ? captures[index + 1] : std::nullopt);
    return result;
}

}

Result<UrlPatternInit> parse_url_pattern_string(std::string_view input)
{
    return parse_constructor_string(input);
}

Result<UrlPattern> UrlPattern::create(std::string_view input, std::optional<std::string_view> base_url, UrlPatternOptions options)
{
    auto init = TRY(parse_constructor_string(input));
    // Checked here because a string that names no protocol is relative. The overload that takes an
    // init record accepts one without a protocol and treats it as a wildcard.
    if (!base_url && !init.protocol)
        return failure("A relative URL pattern needs a base URL");
    if (base_url)
        init.base_url = std::string(*base_url);
    return create(init, options);
}

Result<UrlPattern> UrlPattern::create(UrlPatternInit const& init, UrlPatternOptions options)
{
    auto processed = TRY(process_init(init, InitType::Pattern));
    // Members that are still unset match anything. An empty string counts as set and is kept, so
    // it is not widened to a wildcard.
    for (auto* member : { &processed.protocol, &processed.username, &processed.password, &processed.hostname, &processed.port, &processed.pathname, &processed.search, &processed.hash }) {
        if (!*member)
            *member = "*";
    }
    auto case_sensitivity = options.ignore_case == IgnoreCase::Yes ? CaseSensitivity::Insensitive : CaseSensitivity::Sensitive;
    auto protocol = TRY(Component::compile(*processed.protocol, canonicalize_protocol, default_pattern_options()));
    auto username = TRY(Component::compile(*processed.username, canonicalize_username, default_pattern_options()));
    auto password = TRY(Component::compile(*processed.password, canonicalize_password, default_pattern_options()));
    // Bracketed addresses need their own canonicalization, chosen by how the hostname pattern
    // begins.
    auto hostname_callback = hostname_pattern_is_an_ipv6_address(*processed.hostname) ? canonicalize_ipv6_hostname : canonicalize_hostname;
    auto hostname = TRY(Component::compile(*processed.hostname, hostname_callback, hostname_pattern_options()));
    // Passes no protocol, so the default port is dealt with separately below.
    auto port_callback = [](std::string_view value) { return canonicalize_port_for_protocol(value, {}); };
    auto port = TRY(Component::compile(*processed.port, port_callback, default_pattern_options()));
    // A pattern that names the default port of its special scheme matches URLs without a
    // port, which is how URLs carry their default port. The check is made on the canonical
    // pattern, so that "80 " counts as "80" but "80{20}?" stays as written.
    auto scheme_default_port = default_port(*processed.protocol);
    // Looks at the protocol text as written: "https" with port 443 is compiled again with an empty
    // port, while "http{s}?" has no default port and keeps 443. The test for a value matters
    // because file is special but has none.
    if (is_special_scheme(*processed.protocol) && scheme_default_port && port.pattern_string == std::to_string(*scheme_default_port))
        port = TRY(Component::compile("", port_callback, default_pattern_options()));
    // Uses the compiled protocol, so a pattern such as "http{s}?" can count as special as well.
    // That decides between a path with segments and an opaque one. The ignore_case option reaches
    // only pathname, search and hash.
    auto pathname = protocol.matches_special_scheme()
        ? TRY(Component::compile(*processed.pathname, canonicalize_pathname, pathname_pattern_options(), case_sensitivity))
        : TRY(Component::compile(*processed.pathname, canonicalize_opaque_pathname, default_pattern_options(), case_sensitivity));
    auto search = TRY(Component::compile(*processed.search, canonicalize_search, default_pattern_options(), case_sensitivity));
    auto hash = TRY(Component::compile(*processed.hash, canonicalize_hash, default_pattern_options(), case_sensitivity));
    return UrlPattern { std::move(protocol), std::move(username), std::move(password), std::move(hostname), std::move(port), std::move(pathname), std::move(search), std::move(hash) };
}

bool UrlPattern::has_regexp_groups() const
{
    for (auto const* component : { &m_protocol, &m_username, &m_password, &m_hostname, &m_port, &m_pathname, &m_search, &m_hash }) {
        if (component->has_regexp_groups)
            return true;
    }
    return false;
}

// Runs a full match and discards the captured groups.
bool UrlPattern::test(std::string_view url, std::optional<std::string_view> base_url) const
{
    return exec(url, base_url).has_value();
}

bool UrlPattern::test(UrlPatternInit const& init) const
{
    return exec(init).has_value();
}

// An input or base that does not parse gives no match rather than an error, so the caller cannot
// tell the two cases apart.
std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input, std::optional<std::string_view> base_url) const
{
    std::optional<Url> base;
    if (base_url) {
        auto parsed = parse_url(*base_url);
        if (!parsed)
            return {};
        base = std::move(*parsed);
    }
    // The pointer refers to the local optional, which lives until the function returns.
    auto url = parse_url(input, base ? &*base : nullptr);
    if (!url)
        return {};
    // Missing parts become empty strings, so a URL without a query and one with an empty query
    // look the same to the pattern. The values are positional and must follow the order of Values.
    return match(Values { url->scheme, url->username, url->password, url->host.value_or(""), url->serialized_port(),
        url->serialized_path(), url->query.value_or(""), url->fragment.value_or("") });
}

std::optional<UrlPatternResult> UrlPattern::exec(UrlPatternInit const& init) const
{
    auto processed = process_init(init, InitType::Url);
    if (!processed)
        return {};
    // The members can be read unchecked because process_init starts them as empty strings for
    // InitType::Url.
    return match(Values { *processed->protocol, *processed->username, *processed->password, *processed->hostname,
        *processed->port, *processed->pathname, *processed->search, *processed->hash });
}

std::optional<UrlPatternResult> UrlPattern::match(Values const& values) const
{
    // The order here fixes the indexes used for the result at the end, so a change must be made in
    // both places. The pointers refer to this object and to values, and are used only during the
    // call.
    std::pair<Component const*, std::string const*> const components[] = {
        { &m_protocol, &values.protocol }, { &m_username, &values.username }, { &m_password, &values.password },
        { &m_hostname, &values.hostname }, { &m_port, &values.port }, { &m_pathname, &values.pathname },
        { &m_search, &values.search }, { &m_hash, &values.hash },
    };
    std::vector<UrlPatternComponentResult> results;
    for (auto const& [component, value] : components) {
        auto captures = component->regex.exec(*value);
        // The first component that fails ends the match, and results already collected are
        // dropped.
        if (!captures)
            return {};
        results.push_back(component_result(*component, *value, *captures));
    }
    return UrlPatternResult { std::move(results[0]), std::move(results[1]), std::move(results[2]), std::move(results[3]),
        std::move(results[4]), std::move(results[5]), std::move(results[6]), std::move(results[7]) };
}

}
