/*
 * Holds JSON text to a nesting bound by two routes. The document route counts brackets in the raw
 * text and starts the parser only when the count stays within the bound. The event route wraps the
 * caller's handler in one that tracks depth and stops the parse at the first array or object too
 * deep. On both, the JSON library's exceptions become failures in the returned Result.
 */
#include "lib/bounded_json/bounded_json.h"

namespace velka::bounded_json {

namespace {

std::string too_deep_message(std::size_t max_depth)
{
    return "the JSON text nests deeper than " + std::to_string(max_depth) + " levels";
}

// Passes every event on, counting open arrays and objects.
class DepthLimitedHandler final : public nlohmann::json_sax<nlohmann::json> {
public:
    DepthLimitedHandler(nlohmann::json_sax<nlohmann::json>& handler, std::size_t max_depth)
        : m_handler(handler)
        , m_max_depth(max_depth)
    {
    }

    // Tells a stop for depth from a refusal by the wrapped handler, since the parser returns false
    // for both.
    bool too_deep() const { return m_too_deep; }

    bool null() override { return m_handler.null(); }
    bool boolean(bool value) override { return m_handler.boolean(value); }
    bool number_integer(number_integer_t value) override { return m_handler.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) override { return m_handler.number_unsigned(value); }
    bool number_float(number_float_t value, string_t const& text) override { return m_handler.number_float(value, text); }
    bool string(string_t& value) override { return m_handler.string(value); }
    bool binary(binary_t& value) override { return m_handler.binary(value); }
    bool start_object(std::size_t elements) override { return enter() && m_handler.start_object(elements); }
    bool key(string_t& name) override { return m_handler.key(name); }
    bool end_object() override { return leave() && m_handler.end_object(); }
    bool start_array(std::size_t elements) override { return enter() && m_handler.start_array(elements); }
    bool end_array() override { return leave() && m_handler.end_array(); }
    bool parse_error(std::size_t position, std::string const& token, nlohmann::detail::exception const& error) override
    {
        return m_handler.parse_error(position, token, error);
    }

private:
    bool enter()
    {
        // With a bound of 2, the third bracket of "[[[" finds depth 2 and is refused before the
        // wrapped handler hears of it. The false result ends the parse, so no later call clears
        // the flag.
        m_too_deep = m_depth >= m_max_depth;
        ++m_depth;
        return !m_too_deep;
    }
    bool leave()
    {
        // Cannot wrap below zero: the parser reports an end only after its matching start was
        // accepted.
        --m_depth;
        return true;
    }

    nlohmann::json_sax<nlohmann::json>& m_handler;
    std::size_t m_max_depth;
    std::size_t m_depth { 0 };
    bool m_too_deep { false };
};

}

// A malformed text may be miscounted, but then the parser refuses it and builds no document
// that could be copied or written.
bool nests_deeper_than(std::string_view text, std::size_t max_depth)
{
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (in_string) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth test above keeps a stray closing bracket from wrapping the unsigned count.
            --depth;
        }
    }
    return false;
}

// Counting the brackets first and then parsing plainly costs a fraction of a parse whose
// callback judges every event: page calls come through here one by one.
Result<nlohmann::json> parse(std::string_view text, std::size_t max_depth)
{
    if (nests_deeper_than(text, max_depth))
        return failure(too_deep_message(max_depth));
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (nlohmann::json::exception const& error) {
        return failure(error.what());
    }
}

Result<> sax_parse(std::string_view text, nlohmann::json_sax<nlohmann::json>& handler, std::size_t max_depth)
{
    DepthLimitedHandler limited(handler, max_depth);
    bool parsed = false;
    try {
        // The final true makes the parser refuse anything but whitespace after the value.
        parsed = nlohmann::json::sax_parse(text, &limited, nlohmann::json::input_format_t::json, true);
    } catch (nlohmann::json::exception const& error) {
        return failure(error.what());
    }
    // Must come before the general failure, which would otherwise hide the depth message, as
    // parsed is false here too.
    if (limited.too_deep())
        return failure(too_deep_message(max_depth));
    if (!parsed)
        return failure("the JSON text is malformed or was refused");
    return {};
}

std::string text(nlohmann::json const& value)
{
    // The library's default error handler would throw on invalid UTF-8; the indent of -1 keeps the
    // output on one line.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}
