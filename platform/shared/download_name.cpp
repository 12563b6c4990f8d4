#include "platform/shared/download_name.h"
#include "lib/utf8/utf8.h"

namespace velka::platform {

// Linux and Windows both allow 255 units in one path component; the margin leaves room for the
// " (n)" that a taken name gets and for the web view's temporary suffix while it writes.
static constexpr std::size_t longest_name = 200;
static constexpr unsigned most_numbered_candidates = 9999;

static bool is_separator_or_control(unsigned char c)
{
    return c == '/' || c == '\\' || c < 0x20 || c == 0x7f;
}

// The extension starts at the last dot, unless that dot begins the name.
static std::size_t extension_start(std::string_view name)
{
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return name.size();
    return dot;
}

// Cuts at most `length` bytes between two of the sequences a UTF-8 decoder reads (a character,
// or one ill-formed subpart), so that a cut never turns text into a broken character and a run of
// stray bytes shortens like any other text.
static std::string_view utf8_prefix(std::string_view text, std::size_t length)
{
    std::size_t end = 0;
    while (end < text.size()) {
        auto const next = end + utf8::next_sequence(text, end).length;
        if (next > length)
            break;
        end = next;
    }
    return text.substr(0, end);
}

static std::string shortened(std::string const& name)
{
    if (name.size() <= longest_name)
        return name;
    std::string_view const whole = name;
    auto const dot = extension_start(whole);
    auto extension = whole.substr(dot);
    if (extension.size() > longest_name / 2)
        extension = {};
    auto const stem = utf8_prefix(whole.substr(0, dot), longest_name - extension.size());
    return std::string(stem) + std::string(extension);
}

// Leading dots and spaces would hide the file or name "." or ".."; trailing ones are dropped by
// some systems and confuse the extension.
static std::string trimmed(std::string name)
{
    auto const first = name.find_first_not_of(". ");
    if (first == std::string::npos)
        return {};
    auto const last = name.find_last_not_of(". ");
    return name.substr(first, last + 1 - first);
}

std::string safe_download_name(std::string_view suggested)
{
    std::string name;
    name.reserve(suggested.size());
    for (char c : suggested)
        name.push_back(is_separator_or_control(static_cast<unsigned char>(c)) ? '_' : c);

    // Trimmed again after the cut, which may leave the name ending in a dot or, were the stem to
    // vanish, beginning with the extension's dot.
    name = trimmed(shortened(trimmed(std::move(name))));
    return name.empty() ? std::string(fallback_download_name) : name;
}

std::string numbered_download_name(std::string_view safe_name, unsigned number)
{
    if (number == 0)
        return std::string(safe_name);
    auto const dot = extension_start(safe_name);
    return std::string(safe_name.substr(0, dot)) + " (" + std::to_string(number) + ")" + std::string(safe_name.substr(dot));
}

Result<std::string> free_download_name(std::string_view suggested, std::function<bool(std::string const&)> const& taken)
{
    auto const name = safe_download_name(suggested);
    for (unsigned number = 0; number <= most_numbered_candidates; ++number) {
        auto candidate = numbered_download_name(name, number);
        if (!taken(candidate))
            return candidate;
    }
    return failure("every name for the download is taken: " + name);
}

}
