/*
 * Cuts the raw text of a response head into lines, drops the first one and turns each later line
 * that passes its checks into a name and value pair. The work is done on views into the caller's
 * text, and strings are made only for an accepted line. A refused line is skipped alone, so the
 * lines after it still count.
 */
#include "platform/shared/response_head.h"

namespace velka::platform {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A token: no blank, control character or separator that a header name cannot hold.
bool is_header_name(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte >= 0x7f || std::string_view("\"(),/:;<=>?@[\\]{}").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// Any text but control characters, tabs aside.
bool is_header_value(std::string_view value)
{
    for (char c : value) {
        // Where char is signed, a byte such as 0xC3 would be negative without the cast and be
        // refused as a control character.
        auto byte = static_cast<unsigned char>(c);
        if ((byte < ' ' && c != '\t') || byte == 0x7f)
            return false;
    }
    return true;
}

}

std::vector<HttpHeader> parse_response_headers(std::string_view head)
{
    std::vector<HttpHeader> headers;
    bool status_line = true;
    while (!head.empty()) {
        auto end = head.find('\n');
        auto line = head.substr(0, end);
        // A last line without a line feed is still read; the empty rest then ends the loop.
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (status_line) {
            status_line = false;
            continue;
        }
        // Only the first colon splits the line: "Location: a:80" gives the value "a:80".
        auto colon = line.find(':');
        if (colon == std::string_view::npos || !is_header_name(line.substr(0, colon)))
            continue;
        auto value = trimmed(line.substr(colon + 1));
        if (!is_header_value(value))
            continue;
        headers.push_back({ std::string(line.substr(0, colon)), std::string(value) });
    }
    return headers;
}

}
