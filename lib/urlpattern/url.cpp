/*
 * Turns URL text into a Url record with a state machine, and turns a record back into text. The
 * input is decoded and stripped first, then run feeds it one code point at a time to step, which
 * fills the record and chooses the next state. A state that meets a code point belonging to its
 * successor moves the pointer back so that it is read again. Scheme, authority, host, port, path
 * segment and query text gathers in one shared buffer, which a state empties before handing over
 * unless the next state is meant to use it. A state override starts the same machine in the
 * middle, to change one part of an existing record.
 */
#include "lib/urlpattern/url.h"

#include "lib/urlpattern/host.h"
#include "lib/urlpattern/percent_encoding.h"
#include "lib/urlpattern/unicode.h"

namespace velka::urlpattern {

bool is_special_scheme(std::string_view scheme)
{
    return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

// Gives no value for "file", which is special but has no port, and for every scheme that is not
// special.
std::optional<uint16_t> default_port(std::string_view scheme)
{
    if (scheme == "ftp")
        return 21;
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    return {};
}

bool Url::is_special() const
{
    return is_special_scheme(scheme);
}

// Each segment brings its own leading slash, so {"a", ""} becomes "/a/" and an empty list becomes
// the empty string. An opaque path is returned as it is stored.
std::string Url::serialized_path() const
{
    if (has_opaque_path)
        return opaque_path;
    std::string result;
    for (auto const& segment : path)
        result += "/" + segment;
    return result;
}

namespace {

// Lies above the last code point, 0x10FFFF, so it cannot be confused with a character of the
// input.
constexpr char32_t end_of_input = 0xFFFFFFFF;

// Accepts "C|" as well as "C:"; the Path state rewrites the bar to a colon when it stores the
// segment.
bool is_windows_drive_letter(std::u32string_view text)
{
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == U':' || text[1] == U'|');
}

bool is_normalized_windows_drive_letter(std::string_view text)
{
    return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

// The letter must be a whole segment: "C:" and "C|/x" qualify, "C:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view text)
{
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2)))
        return false;
    return text.size() == 2 || std::u32string_view(U"/\\?#").find(text[2]) != std::u32string_view::npos;
}

// The percent-encoded dot counts in either case, so "%2E" is treated like ".".
bool is_single_dot_segment(std::string_view segment)
{
    return segment == "." || ascii_lowercase(segment) == "%2e";
}

bool is_double_dot_segment(std::string_view segment)
{
    auto lower = ascii_lowercase(segment);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Drops the last segment, except that a file path made up of just a drive letter stays, so ".."
// cannot climb above "C:". An empty path is left alone.
void shorten_path(Url& url)
{
    if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0]))
        return;
    if (!url.path.empty())
        url.path.pop_back();
}

std::u32string prepared_input(std::string_view input, bool trim)
{
    auto code_points = utf8::decode_lossy(input);
    if (trim) {
        size_t begin = 0;
        size_t end = code_points.size();
        while (begin < end && code_points[begin] <= 0x20)
            ++begin;
        while (end > begin && code_points[end - 1] <= 0x20)
            --end;
        code_points = code_points.substr(begin, end - begin);
    }
    std::u32string result;
    for (char32_t c : code_points) {
        if (c != 0x09 && c != 0x0A && c != 0x0D)
            result.push_back(c);
    }
    return result;
}

// Holds a reference to the record and a plain pointer to the base, so both must outlive the
// parser. Fields are written as they are recognised, so a failed run can leave the record partly
// filled.
class UrlParser {
public:
    UrlParser(std::u32string input, Url& url, Url const* base, std::optional<UrlState> state_override)
        : m_input(std::move(input))
        , m_url(url)
        , m_base(base)
        , m_state_override(state_override)
        , m_state(state_override.value_or(UrlState::SchemeStart))
    {
    }

    // The end of input is a step of its own, with the pointer one past the last code point. The
    // end test comes after the step because a step may move the pointer back, and the end must
    // then be presented again to the new state.
    Result<> run()
    {
        for (m_pointer = 0;; ++m_pointer) {
            char32_t c = m_pointer < static_cast<std::ptrdiff_t>(m_input.size()) ? m_input[m_pointer] : end_of_input;
            auto outcome = TRY(step(c));
            if (outcome == Outcome::Return)
                return {};
            if (m_pointer >= static_cast<std::ptrdiff_t>(m_input.size()))
                return {};
        }
    }

private:
    // Return ends the run early and successfully, as overrides do once their part is done or the
    // change is refused; Continue goes on to the next code point.
    enum class Outcome {
        Continue,
        Return,
    };

    bool overridden() const { return m_state_override.has_value(); }
    // The text after the current code point, for lookahead.
    std::u32string_view remaining() const
    {
        auto start = static_cast<size_t>(m_pointer + 1);
        return start < m_input.size() ? std::u32string_view(m_input).substr(start) : std::u32string_view();
    }
    // The text from the current code point on, that code point included.
    std::u32string_view from_pointer() const
    {
        auto start = static_cast<size_t>(m_pointer);
        return start < m_input.size() ? std::u32string_view(m_input).substr(start) : std::u32string_view();
    }
    static Failure fail() { return failure("Invalid URL"); }

    // Leaves path and query alone, because callers differ in whether they inherit them.
    void copy_authority_from_base()
    {
        m_url.username = m_base->username;
        m_url.password = m_base->password;
        m_url.host = m_base->host;
        m_url.port = m_base->port;
    }

    Result<Outcome> step(char32_t c)
    {
        switch (m_state) {
        case UrlState::SchemeStart:
            if (is_ascii_alpha(c)) {
                utf8::append(m_buffer, ascii_lower(c));
                m_state = UrlState::Scheme;
            } else if (!overridden()) {
                m_state = UrlState::NoScheme;
                --m_pointer;
            } else {
                return fail();
            }
            break;
        case UrlState::Scheme:
            if (c != end_of_input && (is_ascii_alphanumeric(c) || c == U'+' || c == U'-' || c == U'.')) {
                utf8::append(m_buffer, ascii_lower(c));
            } else if (c == U':') {
                if (overridden()) {
                    // These three checks must precede the assignment, as they compare the old
                    // scheme with the new one. A refused change returns without failing: special
                    // and non-special schemes do not mix, a record with credentials or a port
                    // cannot become "file", and a "file" record with an empty host cannot change.
                    if (m_url.is_special() != is_special_scheme(m_buffer))
                        return Outcome::Return;
                    if ((m_url.includes_credentials() || m_url.port) && m_buffer == "file")
                        return Outcome::Return;
                    if (m_url.scheme == "file" && m_url.host && m_url.host->empty())
                        return Outcome::Return;
                }
                m_url.scheme = m_buffer;
                if (overridden()) {
                    // A port that was explicit under the old scheme may be the default of the new
                    // one: port 443 on "http" disappears when the scheme becomes "https".
                    if (m_url.port && m_url.port == default_port(m_url.scheme))
                        m_url.port.reset();
                    return Outcome::Return;
                }
                m_buffer.clear();
                if (m_url.scheme == "file") {
                    m_state = UrlState::File;
                } else if (m_url.is_special() && m_base && m_base->scheme == m_url.scheme) {
                    m_state = UrlState::SpecialRelativeOrAuthority;
                } else if (m_url.is_special()) {
                    m_state = UrlState::SpecialAuthoritySlashes;
                } else if (!remaining().empty() && remaining()[0] == U'/') {
                    // Skips the slash just seen by lookahead, so the next state decides on what
                    // follows it: another slash starts an authority, anything else a path.
                    m_state = UrlState::PathOrAuthority;
                    ++m_pointer;
                } else {
                    m_url.has_opaque_path = true;
                    m_url.opaque_path.clear();
                    m_state = UrlState::OpaquePath;
                }
            } else if (!overridden()) {
                m_buffer.clear();
                m_state = UrlState::NoScheme;
                // What looked like a scheme had no colon, as in "a/b". The loop's increment brings
                // the pointer to 0, and the whole input is read again as a relative reference.
                m_pointer = -1;
            } else {
                return fail();
            }
            break;
        case UrlState::NoScheme:
            // A base with an opaque path has no segments to resolve against, so only a fragment
            // can be applied to it.
            if (!m_base || (m_base->has_opaque_path && c != U'#'))
                return fail();
            if (m_base->has_opaque_path && c == U'#') {
                m_url.scheme = m_base->scheme;
                m_url.has_opaque_path = true;
                m_url.opaque_path = m_base->opaque_path;
                m_url.query = m_base->query;
                m_url.fragment = "";
                m_state = UrlState::Fragment;
            } else {
                m_state = m_base->scheme != "file" ? UrlState::Relative : UrlState::File;
                --m_pointer;
            }
            break;
        case UrlState::SpecialRelativeOrAuthority:
            // With the base's own scheme, "http:foo" without two slashes is a relative reference,
            // not a host.
            if (c == U'/' && !remaining().empty() && remaining()[0] == U'/') {
                m_state = UrlState::SpecialAuthorityIgnoreSlashes;
                ++m_pointer;
            } else {
                m_state = UrlState::Relative;
                --m_pointer;
            }
            break;
        case UrlState::PathOrAuthority:
            if (c == U'/') {
                m_state = UrlState::Authority;
            } else {
                m_state = UrlState::Path;
                --m_pointer;
            }
            break;
        case UrlState::Relative:
            m_url.scheme = m_base->scheme;
            if (c == U'/' || (m_url.is_special() && c == U'\\')) {
                m_state = UrlState::RelativeSlash;
            } else {
                // What is inherited depends on the first code point: "?" keeps the path, "#" and
                // the end keep path and query, and anything else replaces the last segment, so "c"
                // against "/a/b" gives "/a/c".
                copy_authority_from_base();
                m_url.path = m_base->path;
                m_url.query = m_base->query;
                if (c == U'?') {
                    m_url.query = "";
                    m_state = UrlState::Query;
                } else if (c == U'#') {
                    m_url.fragment = "";
                    m_state = UrlState::Fragment;
                } else if (c != end_of_input) {
                    m_url.query.reset();
                    shorten_path(m_url);
                    m_state = UrlState::Path;
                    --m_pointer;
                }
            }
            break;
        case UrlState::RelativeSlash:
            if (m_url.is_special() && (c == U'/' || c == U'\\')) {
                m_state = UrlState::SpecialAuthorityIgnoreSlashes;
            } else if (c == U'/') {
                m_state = UrlState::Authority;
            } else {
                copy_authority_from_base();
                m_state = UrlState::Path;
                --m_pointer;
            }
            break;
        case UrlState::SpecialAuthoritySlashes:
            m_state = UrlState::SpecialAuthorityIgnoreSlashes;
            if (c == U'/' && !remaining().empty() && remaining()[0] == U'/')
                ++m_pointer;
            else
                --m_pointer;
            break;
        case UrlState::SpecialAuthorityIgnoreSlashes:
            if (c != U'/' && c != U'\\') {
                m_state = UrlState::Authority;
                --m_pointer;
            }
            break;
        case UrlState::Authority:
            if (c == U'@') {
                // An earlier "@" turned out to belong to the credentials, so it is put back in
                // encoded form. In "a@b:c@h" the username becomes "a%40b" and the password "c".
                if (m_at_sign_seen)
                    m_buffer = "%40" + m_buffer;
                m_at_sign_seen = true;
                for (char32_t code_point : utf8::decode_lossy(m_buffer)) {
                    // Just the first colon separates username from password; later ones are part
                    // of the password.
                    if (code_point == U':' && !m_password_token_seen) {
                        m_password_token_seen = true;
                        continue;
                    }
                    append_percent_encoded(m_password_token_seen ? m_url.password : m_url.username, code_point, PercentEncodeSet::Userinfo);
                }
                m_buffer.clear();
            } else if (c == end_of_input || c == U'/' || c == U'?' || c == U'#' || (m_url.is_special() && c == U'\\')) {
                if (m_at_sign_seen && m_buffer.empty())
                    return fail();
                m_pointer -= static_cast<std::ptrdiff_t>(utf8::decode_lossy(m_buffer).size()) + 1;
                m_buffer.clear();
                m_state = UrlState::Host;
            } else {
                utf8::append(m_buffer, c);
            }
            break;
        case UrlState::Host:
        case UrlState::Hostname:
            // File hosts have their own rules, such as an allowed empty host and no port.
            if (overridden() && m_url.scheme == "file") {
                --m_pointer;
                m_state = UrlState::FileHost;
            } else if (c == U':' && !m_inside_brackets) {
                // A colon outside brackets ends the host, while those in "[::1]" are part of it.
                // There must be a host before a port, and an override for the hostname alone
                // accepts no port.
                if (m_buffer.empty() || m_state_override == UrlState::Hostname)
                    return fail();
                m_url.host = TRY(parse_host(utf8::decode_lossy(m_buffer), m_url.is_special() ? HostKind::Special : HostKind::Opaque));
                m_buffer.clear();
                m_state = UrlState::Port;
            } else if (c == end_of_input || c == U'/' || c == U'?' || c == U'#' || (m_url.is_special() && c == U'\\')) {
                // The delimiter is left for PathStart to read.
                --m_pointer;
                if (m_url.is_special() && m_buffer.empty())
                    return fail();
                // Credentials or a port make no sense without a host, so an override that would
                // empty it leaves the record unchanged.
                if (overridden() && m_buffer.empty() && (m_url.includes_credentials() || m_url.port))
                    return Outcome::Return;
                m_url.host = TRY(parse_host(utf8::decode_lossy(m_buffer), m_url.is_special() ? HostKind::Special : HostKind::Opaque));
                m_buffer.clear();
                m_state = UrlState::PathStart;
                if (overridden())
                    return Outcome::Return;
            } else {
                if (c == U'[')
                    m_inside_brackets = true;
                if (c == U']')
                    m_inside_brackets = false;
                utf8::append(m_buffer, c);
            }
            break;
        case UrlState::Port:
            if (c != end_of_input && is_ascii_digit(c)) {
                // Digits are kept as text until a delimiter shows that the port is complete.
                utf8::append(m_buffer, c);
            } else if (c == end_of_input || c == U'/' || c == U'?' || c == U'#' || (m_url.is_special() && c == U'\\') || overridden()) {
                if (!m_buffer.empty()) {
                    uint32_t port = 0;
                    for (char digit : m_buffer) {
                        port = port * 10 + static_cast<uint32_t>(digit - '0');
                        // Checking after each digit also keeps the 32-bit value from overflowing,
                        // however long the number: "99999999999" fails at its fifth digit.
                        if (port > 65535)
                            return fail();
                    }
                    if (default_port(m_url.scheme) == port)
                        m_url.port.reset();
                    else
                        m_url.port = static_cast<uint16_t>(port);
                    m_buffer.clear();
                    if (overridden())
                        return Outcome::Return;
                }
                // Reached under an override only when no digit came first. Otherwise the leading
                // digits are taken and the rest ignored: "8080x" sets 8080.
                if (overridden())
                    return fail();
                m_state = UrlState::PathStart;
                --m_pointer;
            } else {
                return fail();
            }
            break;
        case UrlState::File:
            m_url.scheme = "file";
            // A file URL has a host even when none is written; it is then empty rather than
            // absent, which makes the serializer print "//".
            m_url.host = "";
            if (c == U'/' || c == U'\\') {
                m_state = UrlState::FileSlash;
            } else if (m_base && m_base->scheme == "file") {
                m_url.host = m_base->host;
                m_url.path = m_base->path;
                m_url.query = m_base->query;
                if (c == U'?') {
                    m_url.query = "";
                    m_state = UrlState::Query;
                } else if (c == U'#') {
                    m_url.fragment = "";
                    m_state = UrlState::Fragment;
                } else if (c != end_of_input) {
                    m_url.query.reset();
                    // A drive letter starts a new absolute path, so "C|/x" discards the base's
                    // path instead of replacing its last segment.
                    if (!starts_with_windows_drive_letter(from_pointer()))
                        shorten_path(m_url);
                    else
                        m_url.path.clear();
                    m_state = UrlState::Path;
                    --m_pointer;
                }
            } else {
                m_state = UrlState::Path;
                --m_pointer;
            }
            break;
        case UrlState::FileSlash:
            if (c == U'/' || c == U'\\') {
                m_state = UrlState::FileHost;
            } else {
                if (m_base && m_base->scheme == "file") {
                    m_url.host = m_base->host;
                    if (!starts_with_windows_drive_letter(from_pointer()) && !m_base->path.empty() && is_normalized_windows_drive_letter(m_base->path[0]))
                        m_url.path.push_back(m_base->path[0]);
                }
                m_state = UrlState::Path;
                --m_pointer;
            }
            break;
        case UrlState::FileHost:
            if (c == end_of_input || c == U'/' || c == U'\\' || c == U'?' || c == U'#') {
                --m_pointer;
                if (!overridden() && is_windows_drive_letter(utf8::decode_lossy(m_buffer))) {
                    m_state = UrlState::Path;
                } else if (m_buffer.empty()) {
                    m_url.host = "";
                    if (overridden())
                        return Outcome::Return;
                    m_state = UrlState::PathStart;
                } else {
                    auto host = TRY(parse_host(utf8::decode_lossy(m_buffer), HostKind::Special));
                    // For file URLs "localhost" means the same as no host and is stored as empty.
                    if (host == "localhost")
                        host.clear();
                    m_url.host = host;
                    if (overridden())
                        return Outcome::Return;
                    m_buffer.clear();
                    m_state = UrlState::PathStart;
                }
            } else {
                utf8::append(m_buffer, c);
            }
            break;
        case UrlState::PathStart:
            if (m_url.is_special()) {
                m_state = UrlState::Path;
                // The leading slash is consumed here, since serialized_path supplies one for each
                // segment. Any other code point already belongs to the first segment.
                if (c != U'/' && c != U'\\')
                    --m_pointer;
            } else if (!overridden() && c == U'?') {
                m_url.query = "";
                m_state = UrlState::Query;
            } else if (!overridden() && c == U'#') {
                m_url.fragment = "";
                m_state = UrlState::Fragment;
            } else if (c != end_of_input) {
                m_state = UrlState::Path;
                if (c != U'/')
                    --m_pointer;
            } else if (overridden() && !m_url.host) {
                // An empty path set on a record without a host becomes one empty segment, which
                // serializes as "/".
                m_url.path.emplace_back();
            }
            break;
        case UrlState::Path: {
            bool slash = c == U'/' || (m_url.is_special() && c == U'\\');
            // Under an override "?" and "#" do not end the path; they are encoded as part of the
            // segment.
            if (c == end_of_input || slash || (!overridden() && (c == U'?' || c == U'#'))) {
                if (is_double_dot_segment(m_buffer)) {
                    shorten_path(m_url);
                    // A trailing ".." names a directory, so an empty segment keeps the final
                    // slash: "/a/b/.." becomes "/a/". When a slash follows, the next segment fills
                    // that place.
                    if (!slash)
                        m_url.path.emplace_back();
                } else if (is_single_dot_segment(m_buffer) && !slash) {
                    // Likewise "/a/." becomes "/a/", while a "." before a slash adds nothing.
                    m_url.path.emplace_back();
                } else if (!is_single_dot_segment(m_buffer)) {
                    // Only the first segment of a file path can be a drive letter. Storing it with
                    // a colon is what lets shorten_path recognise it later.
                    if (m_url.scheme == "file" && m_url.path.empty() && is_windows_drive_letter(utf8::decode_lossy(m_buffer)))
                        m_buffer[1] = ':';
                    // Empty segments are kept, so "/a//b" has three.
                    m_url.path.push_back(m_buffer);
                }
                m_buffer.clear();
                if (c == U'?') {
                    m_url.query = "";
                    m_state = UrlState::Query;
                }
                if (c == U'#') {
                    m_url.fragment = "";
                    m_state = UrlState::Fragment;
                }
            } else {
                append_percent_encoded(m_buffer, c, PercentEncodeSet::Path);
            }
            break;
        }
        // No segments are formed here: slashes and dots are ordinary text.
        case UrlState::OpaquePath:
            if (c == U'?') {
                m_url.query = "";
                m_state = UrlState::Query;
            } else if (c == U'#') {
                m_url.fragment = "";
                m_state = UrlState::Fragment;
            } else if (c != end_of_input) {
                append_percent_encoded(m_url.opaque_path, c, PercentEncodeSet::C0Control);
            }
            break;
        case UrlState::Query:
            // The query is encoded as a whole once it ends, with a set that depends on the scheme.
            // It is appended to what the record holds, so an override meant to replace the query
            // must start from an empty one.
            if ((!overridden() && c == U'#') || c == end_of_input) {
                auto set = m_url.is_special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query;
                if (!m_url.query)
                    m_url.query = "";
                *m_url.query += percent_encode(utf8::decode_lossy(m_buffer), set);
                m_buffer.clear();
                if (c == U'#') {
                    m_url.fragment = "";
                    m_state = UrlState::Fragment;
                }
            } else {
                utf8::append(m_buffer, c);
            }
            break;
        case UrlState::Fragment:
            if (c != end_of_input) {
                // Already set when another state led here; this covers an override that starts in
                // this state.
                if (!m_url.fragment)
                    m_url.fragment = "";
                append_percent_encoded(*m_url.fragment, c, PercentEncodeSet::Fragment);
            }
            break;
        }
        return Outcome::Continue;
    }

    std::u32string m_input;
    Url& m_url;
    Url const* m_base;
    std::optional<UrlState> m_state_override;
    UrlState m_state;
    // UTF-8 text, so its size is not a number of code points; code that compares it with the
    // pointer decodes it first.
    std::string m_buffer;
    // Signed, because states step back from position 0 to -1 and rely on the loop's increment.
    std::ptrdiff_t m_pointer { 0 };
    bool m_at_sign_seen { false };
    bool m_inside_brackets { false };
    // Stays set across several "@" signs, so once a colon was seen all further credential text
    // goes to the password.
    bool m_password_token_seen { false };
};

}

Result<Url> parse_url(std::string_view input, Url const* base)
{
    // The parser fills this local record, so a failure returns the error and discards the partial
    // result.
    Url url;
    UrlParser parser(prepared_input(input, true), url, base, {});
    TRY(parser.run());
    return url;
}

// No base is passed, so the override must not be a state that relies on one, such as Relative or
// RelativeSlash. The input is not trimmed, and path segments are added to those already in the
// record, so a caller replacing the path clears it first.
Result<> parse_url_with_state_override(std::string_view input, Url& url, UrlState state_override)
{
    UrlParser parser(prepared_input(input, false), url, nullptr, state_override);
    return parser.run();
}

// Absent and empty parts differ: an empty query still prints "?" and an empty fragment "#", while
// absent ones print nothing.
std::string serialize_url(Url const& url)
{
    auto text = url.scheme + ":";
    if (url.host) {
        text += "//";
        if (url.includes_credentials()) {
            text += url.username;
            if (!url.password.empty())
                text += ":" + url.password;
            text += "@";
        }
        text += *url.host;
        if (url.port)
            text += ":" + url.serialized_port();
    } else if (!url.has_opaque_path && url.path.size() > 1 && url.path.front().empty()) {
        // Without a host, a path starting with an empty segment would print as "//b" and be read
        // back as an authority. The extra "/." prevents that: scheme "a" with path {"", "b"} gives
        // "a:/.//b", and parsing drops the dot again.
        text += "/.";
    }
    text += url.serialized_path();
    if (url.query)
        text += "?" + *url.query;
    if (url.fragment)
        text += "#" + *url.fragment;
    return text;
}

}
