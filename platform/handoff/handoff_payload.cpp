/*
 * Converts a hand-off between its byte payload and a Handoff. Encoding writes only the
 * NUL-separated form, while decoding accepts both forms and passes them through one splitter that
 * differs only in the separator.
 */
#include "platform/handoff_payload.h"
#include "lib/utf8/utf8.h"

namespace velka::platform {

std::vector<std::uint8_t> encode_handoff(std::string_view working_directory, std::vector<std::string> const& arguments)
{
    std::string text = utf8::to_valid_utf8(working_directory);
    for (auto const& argument : arguments) {
        text += '\0';
        text += utf8::to_valid_utf8(argument);
    }
    return { text.begin(), text.end() };
}

static Handoff split_handoff(std::string_view text, char separator)
{
    Handoff handoff;
    size_t const first = text.find(separator);
    handoff.working_directory = std::string(text.substr(0, first));
    if (first == std::string_view::npos)
        return handoff;
    // A separator always opens another argument, even an empty one: "d||x" gives "" and "x", and
    // "d|" gives a single "".
    size_t start = first + 1;
    while (true) {
        size_t const end = text.find(separator, start);
        // Without a further separator, end is npos and the oversized length is cut to the rest of
        // the text.
        handoff.arguments.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return handoff;
}

std::optional<Handoff> decode_handoff(std::uint32_t kind, std::span<std::uint8_t const> payload)
{
    if (payload.size() > max_handoff_payload_bytes)
        return {};
    std::string_view bytes(reinterpret_cast<char const*>(payload.data()), payload.size());
    switch (kind) {
    case static_cast<std::uint32_t>(HandoffKind::BarSeparated):
        // Without a NUL, find gives npos and the whole payload is taken.
        return split_handoff(utf8::to_valid_utf8(bytes.substr(0, bytes.find('\0'))), '|');
    case static_cast<std::uint32_t>(HandoffKind::NulSeparated):
        return split_handoff(utf8::to_valid_utf8(bytes), '\0');
    default:
        return {};
    }
}

}
