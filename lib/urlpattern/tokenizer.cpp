/*
 * Cuts a pattern string into tokens in one pass from left to right and closes the list with an End
 * token. m_index marks the start of the current token and m_next_index is the read cursor;
 * add_token() records the former and then moves it past the token, which is what advances the main
 * loop. Names and parenthesised regexps are scanned by their own methods, and what these reject
 * goes to tokenizing_error(), where the policy decides between failure and an InvalidChar token.
 */
#include "lib/urlpattern/tokenizer.h"

#include "lib/urlpattern/unicode.h"

namespace velka::urlpattern {

namespace {

class Tokenizer {
public:
    Tokenizer(std::u32string_view input, TokenizePolicy policy)
        : m_input(input)
        , m_policy(policy)
    {
    }

    Result<std::vector<Token>> run()
    {
        while (m_index < m_input.size()) {
            // name() may have read one character beyond the token it added, so the cursor goes
            // back to the token's end.
            m_next_index = m_index;
            char32_t c = next_code_point();
            switch (c) {
            case U'*':
                add_token_with_default_length(TokenType::Asterisk);
                continue;
            case U'+':
            case U'?':
                add_token_with_default_length(TokenType::OtherModifier);
                continue;
            case U'\\': {
                if (m_index == m_input.size() - 1) {
                    TRY(tokenizing_error(m_next_index, m_index));
                    continue;
                }
                // The token's index is that of the backslash, but its value is the escaped
                // character alone.
                size_t escaped_index = m_next_index;
                next_code_point();
                add_token(TokenType::EscapedChar, m_next_index, escaped_index, m_next_index - escaped_index);
                continue;
            }
            case U'{':
                add_token_with_default_length(TokenType::Open);
                continue;
            case U'}':
                add_token_with_default_length(TokenType::Close);
                continue;
            case U':':
                TRY(name());
                continue;
            case U'(':
                TRY(regexp());
                continue;
            default:
                add_token_with_default_length(TokenType::Char);
                continue;
            }
        }
        add_token(TokenType::End, m_index, m_index, 0);
        return std::move(m_tokens);
    }

private:
    char32_t next_code_point() { return m_input[m_next_index++]; }

    void add_token(TokenType type, size_t next_position, size_t value_position, size_t value_length)
    {
        m_tokens.push_back({ type, m_index, std::u32string(m_input.substr(value_position, value_length)) });
        m_index = next_position;
    }

    void add_token_with_default_length(TokenType type)
    {
        add_token(type, m_next_index, m_index, m_next_index - m_index);
    }

    // In lenient mode scanning resumes at next_position, so the text after a rejected ':' or '('
    // is tokenized afresh.
    Result<> tokenizing_error(size_t next_position, size_t value_position)
    {
        if (m_policy == TokenizePolicy::Strict)
            return failure("Invalid pattern string");
        add_token(TokenType::InvalidChar, next_position, value_position, next_position - value_position);
        return {};
    }

    Result<> name()
    {
        size_t name_position = m_next_index;
        size_t name_start = name_position;
        while (name_position < m_input.size()) {
            m_next_index = name_position;
            char32_t c = next_code_point();
            if (!is_valid_name_code_point(c, name_position == name_start))
                break;
            name_position = m_next_index;
        }
        if (name_position <= name_start)
            return tokenizing_error(name_start, m_index);
        // For `:id/` at the start of the input, name_position stops at 3, giving index 0 and the
        // value `id` without its colon.
        add_token(TokenType::Name, name_position, name_start, name_position - name_start);
        return {};
    }

    // Scans to the matching ')', skipping escaped characters so that `\)` does not close. The
    // content must be ASCII and must not begin with '?', and an inner '(' must be followed by '?':
    // `(a(?:b))` passes, `(a(b))` does not.
    Result<> regexp()
    {
        size_t depth = 1;
        size_t regexp_position = m_next_index;
        size_t regexp_start = regexp_position;
        bool error = false;
        while (regexp_position < m_input.size()) {
            m_next_index = regexp_position;
            char32_t c = next_code_point();
            if (c >= 0x80 || (regexp_position == regexp_start && c == U'?')) {
                error = true;
                break;
            }
            if (c == U'\\') {
                // next_code_point() does not check bounds, so a backslash or '(' in last place has
                // to be caught before reading on.
                if (regexp_position == m_input.size() - 1) {
                    error = true;
                    break;
                }
                if (next_code_point() >= 0x80) {
                    error = true;
                    break;
                }
                regexp_position = m_next_index;
                continue;
            }
            if (c == U')') {
                if (--depth == 0) {
                    regexp_position = m_next_index;
                    break;
                }
            } else if (c == U'(') {
                ++depth;
                if (regexp_position == m_input.size() - 1) {
                    error = true;
                    break;
                }
                size_t temporary_position = m_next_index;
                if (next_code_point() != U'?') {
                    error = true;
                    break;
                }
                // Steps back so that the '?' is scanned again as ordinary content.
                m_next_index = temporary_position;
            }
            regexp_position = m_next_index;
        }
        if (error)
            return tokenizing_error(regexp_start, m_index);
        if (depth != 0)
            return tokenizing_error(regexp_start, m_index);
        // Leaves out the closing parenthesis: `(ab)` at index 0 ends at 4, and 4 - 1 - 1 = 2. An
        // empty `()` gives 0 and is an error.
        size_t regexp_length = regexp_position - regexp_start - 1;
        if (regexp_length == 0)
            return tokenizing_error(regexp_start, m_index);
        add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
        return {};
    }

    // A view, so the input must outlive the run; the tokens hold their own strings.
    std::u32string_view m_input;
    TokenizePolicy m_policy;
    std::vector<Token> m_tokens;
    size_t m_index { 0 };
    size_t m_next_index { 0 };
};

}

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy)
{
    return Tokenizer(input, policy).run();
}

}
