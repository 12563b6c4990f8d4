/*
 * Splits a constructor string by walking its tokens with a state machine whose state names the
 * component being read. A delimiter found in Init or Authority only shows what the text is: the
 * walk goes back to the start of the component and reads it again in a state that can store it.
 * change_state then cuts the finished component out of the input and gives values to components
 * that were jumped over. Delimiters inside "{...}" groups are skipped.
 */
#include "lib/urlpattern/constructor_string_parser.h"

#include "lib/urlpattern/canonicalize.h"
#include "lib/urlpattern/component.h"
#include "lib/urlpattern/tokenizer.h"
#include "lib/urlpattern/unicode.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace velka::urlpattern {

namespace {

// Init, Authority and Done have no field in the result: the first two last only until it is known
// which component the text belongs to.
enum class State {
    Init,
    Protocol,
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done,
};

class ConstructorStringParser {
public:
    ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
        : m_input(std::move(input))
        , m_tokens(std::move(tokens))
    {
    }

    Result<UrlPatternInit> run()
    {
        // Each pass looks at one token. The increment starts at 1; rewind and change_state set it
        // to 0 because they have already placed the index, and the token found there must still be
        // read in the new state.
        while (m_token_index < m_tokens.size()) {
            m_token_increment = 1;
            if (m_tokens[m_token_index].type == TokenType::End) {
                // No protocol suffix was found, so the string is relative and its first token
                // picks the component: "#h" is a hash, "?q" a search, anything else a pathname.
                if (m_state == State::Init) {
                    rewind();
                    if (is_hash_prefix()) {
                        change_state(State::Hash, 1);
                    } else if (is_search_prefix()) {
                        change_state(State::Search, 1);
                    } else {
                        change_state(State::Pathname, 0);
                    }
                    m_token_index += m_token_increment;
                    continue;
                }
                if (m_state == State::Authority) {
                    rewind_and_set_state(State::Hostname);
                    m_token_index += m_token_increment;
                    continue;
                }
                change_state(State::Done, 0);
                break;
            }
            if (is_group_open()) {
                ++m_group_depth;
                m_token_index += m_token_increment;
                continue;
            }
            // Within a group the "/" of "{a/b}" ends nothing. The closing token falls through to
            // step(), where a Close token matches no delimiter.
            if (m_group_depth > 0) {
                if (!is_group_close()) {
                    m_token_index += m_token_increment;
                    continue;
                }
                --m_group_depth;
            }
            TRY(step());
            m_token_index += m_token_increment;
        }
        if (m_result.hostname && !m_result.port)
            m_result.port = "";
        return std::move(m_result);
    }

private:
    Result<> step()
    {
        switch (m_state) {
        case State::Init:
            if (is_protocol_suffix())
                rewind_and_set_state(State::Protocol);
            break;
        case State::Protocol:
            if (is_protocol_suffix()) {
                // Must come before change_state, which moves the component start that the protocol
                // text is cut from. Without "//" a special scheme still leads to an authority,
                // while "data\:foo" goes straight to the pathname "foo".
                TRY(compute_protocol_matches_special_scheme());
                auto next_state = State::Pathname;
                size_t skip = 1;
                if (next_is_authority_slashes()) {
                    next_state = State::Authority;
                    skip = 3;
                } else if (m_protocol_matches_special_scheme) {
                    next_state = State::Authority;
                }
                change_state(next_state, skip);
            }
            break;
        case State::Authority:
            if (is_identity_terminator())
                rewind_and_set_state(State::Username);
            else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
                rewind_and_set_state(State::Hostname);
            break;
        case State::Username:
            if (is_password_prefix())
                change_state(State::Password, 1);
            else if (is_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Password:
            if (is_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Hostname:
            // Colons within brackets belong to an IPv6 address: in "[::1]:80" only the last one is
            // met at depth 0 and starts the port.
            if (is_ipv6_open())
                ++m_hostname_ipv6_bracket_depth;
            else if (is_ipv6_close())
                --m_hostname_ipv6_bracket_depth;
            else if (is_port_prefix() && m_hostname_ipv6_bracket_depth == 0)
                change_state(State::Port, 1);
            else if (is_pathname_start())
                change_state(State::Pathname, 0);
            else if (is_search_prefix())
                change_state(State::Search, 1);
            else if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Port:
            if (is_pathname_start())
                change_state(State::Pathname, 0);
            else if (is_search_prefix())
                change_state(State::Search, 1);
            else if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Pathname:
            if (is_search_prefix())
                change_state(State::Search, 1);
            else if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Search:
            if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Hash:
        case State::Done:
            break;
        }
        return {};
    }

    std::optional<std::string>* result_member(State state)
    {
        switch (state) {
        case State::Protocol:
            return &m_result.protocol;
        case State::Username:
            return &m_result.username;
        case State::Password:
            return &m_result.password;
        case State::Hostname:
            return &m_result.hostname;
        case State::Port:
            return &m_result.port;
        case State::Pathname:
            return &m_result.pathname;
        case State::Search:
            return &m_result.search;
        case State::Hash:
            return &m_result.hash;
        default:
            return nullptr;
        }
    }

    static bool one_of(State state, std::initializer_list<State> states)
    {
        return std::find(states.begin(), states.end(), state) != states.end();
    }

    // skip is the number of delimiter tokens to drop: 3 for "://", 1 for "?" or "#", and 0 before
    // a pathname, which keeps its "/".
    void change_state(State new_state, size_t skip)
    {
        // The text is cut before m_token_index moves, because the current token marks its end.
        if (auto* member = result_member(m_state))
            *member = make_component_string();
        if (m_state != State::Init && new_state != State::Done) {
            if (one_of(m_state, { State::Protocol, State::Authority, State::Username, State::Password })
                && one_of(new_state, { State::Port, State::Pathname, State::Search, State::Hash }) && !m_result.hostname)
                m_result.hostname = "";
            if (one_of(m_state, { State::Protocol, State::Authority, State::Username, State::Password, State::Hostname, State::Port })
                && one_of(new_state, { State::Search, State::Hash }) && !m_result.pathname)
                m_result.pathname = m_protocol_matches_special_scheme ? "/" : "";
            if (one_of(m_state, { State::Protocol, State::Authority, State::Username, State::Password, State::Hostname, State::Port, State::Pathname })
                && new_state == State::Hash && !m_result.search)
                m_result.search = "";
        }
        m_state = new_state;
        m_token_index += skip;
        m_component_start = m_token_index;
        m_token_increment = 0;
    }

    void rewind()
    {
        m_token_index = m_component_start;
        m_token_increment = 0;
    }

    void rewind_and_set_state(State state)
    {
        rewind();
        m_state = state;
    }

    // A look ahead past the end, as next_is_authority_slashes may do, yields the last token, so
    // the list must not be empty.
    Token const& safe_token(size_t index) const
    {
        if (index < m_tokens.size())
            return m_tokens[index];
        return m_tokens.back();
    }

    // The token type matters as much as the character: the group "(/)" also has the value "/", but
    // it is of type Regexp and must not start a pathname.
    bool is_non_special_pattern_char(size_t index, char32_t value) const
    {
        auto const& token = safe_token(index);
        if (token.value.size() != 1 || token.value[0] != value)
            return false;
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar || token.type == TokenType::InvalidChar;
    }

    bool is_protocol_suffix() const { return is_non_special_pattern_char(m_token_index, U':'); }
    bool next_is_authority_slashes() const { return is_non_special_pattern_char(m_token_index + 1, U'/') && is_non_special_pattern_char(m_token_index + 2, U'/'); }
    bool is_identity_terminator() const { return is_non_special_pattern_char(m_token_index, U'@'); }
    bool is_password_prefix() const { return is_non_special_pattern_char(m_token_index, U':'); }
    bool is_port_prefix() const { return is_non_special_pattern_char(m_token_index, U':'); }
    bool is_pathname_start() const { return is_non_special_pattern_char(m_token_index, U'/'); }
    bool is_hash_prefix() const { return is_non_special_pattern_char(m_token_index, U'#'); }
    bool is_ipv6_open() const { return is_non_special_pattern_char(m_token_index, U'['); }
    bool is_ipv6_close() const { return is_non_special_pattern_char(m_token_index, U']'); }
    bool is_group_open() const { return m_tokens[m_token_index].type == TokenType::Open; }
    bool is_group_close() const { return m_tokens[m_token_index].type == TokenType::Close; }

    // A "?" can be a delimiter or a modifier, and the token before it decides: in "/:id?" it
    // follows a name and is a modifier, in "/a?b" it follows plain text and starts the search. An
    // escaped "?" passes the first test and starts the search even after a name.
    bool is_search_prefix() const
    {
        if (is_non_special_pattern_char(m_token_index, U'?'))
            return true;
        if (m_tokens[m_token_index].value != U"?")
            return false;
        if (m_token_index == 0)
            return true;
        auto type = safe_token(m_token_index - 1).type;
        return type != TokenType::Name && type != TokenType::Regexp && type != TokenType::Close && type != TokenType::Asterisk;
    }

    // Cuts the source text by token offsets, leaving out the current token, so that escapes and
    // braces are kept as written.
    std::string make_component_string() const
    {
        size_t start = safe_token(m_component_start).index;
        size_t end = m_tokens[m_token_index].index;
        return utf8::encode(std::u32string_view(m_input).substr(start, end - start));
    }

    Result<> compute_protocol_matches_special_scheme()
    {
        auto component = TRY(Component::compile(make_component_string(), canonicalize_protocol, default_pattern_options()));
        m_protocol_matches_special_scheme = component.matches_special_scheme();
        return {};
    }

    std::u32string m_input;
    std::vector<Token> m_tokens;
    UrlPatternInit m_result;
    size_t m_component_start { 0 };
    size_t m_token_index { 0 };
    size_t m_token_increment { 1 };
    size_t m_group_depth { 0 };
    int m_hostname_ipv6_bracket_depth { 0 };
    bool m_protocol_matches_special_scheme { false };
    State m_state { State::Init };
};

}

Result<UrlPatternInit> parse_constructor_string(std::string_view input)
{
    auto code_points = utf8::decode_lossy(input);
    auto tokens = TRY(tokenize(code_points, TokenizePolicy::Lenient));
    return ConstructorStringParser(std::move(code_points), std::move(tokens)).run();
}

}
