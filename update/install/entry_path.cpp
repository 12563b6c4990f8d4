/*
 * Judges from the text alone, without touching the disk, whether an archive entry or a link in the
 * archive would stay in the extraction folder. Both public checks refuse absolute paths first,
 * because splitting drops leading separators and would make "/etc" look like "etc". They then
 * split the path the same way: an entry path is tested name by name, a link target by counting how
 * deep each step leads.
 */
#include "update/install/entry_path.h"
#include "lib/utf8/ascii_case.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velka::update::install {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Empty components are dropped, so "a//b/" gives "a" and "b". The views point into path and last
// only as long as its text.
std::vector<std::string_view> components_of(std::string_view path)
{
    std::vector<std::string_view> components;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || is_separator(path[i])) {
            if (i > start)
                components.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return components;
}

bool is_absolute(std::string_view path)
{
    bool has_drive = path.size() >= 2 && path[1] == ':';
    return (!path.empty() && is_separator(path.front())) || has_drive;
}

// Windows takes a device name also when an extension follows it, and ignores the spaces between
// the two ("nul .txt" is the device too).
bool is_device_name(std::string_view component)
{
    auto base = component.substr(0, component.find('.'));
    // For a base of spaces only, npos + 1 wraps to 0 and the base becomes empty.
    base = base.substr(0, base.find_last_not_of(' ') + 1);
    for (std::string_view device : { "CON", "PRN", "AUX", "NUL" }) {
        if (utf8::ascii_equal_ignoring_case(base, device))
            return true;
    }
    if (base.size() != 4 || base[3] < '1' || base[3] > '9')
        return false;
    return utf8::ascii_equal_ignoring_case(base.substr(0, 3), "COM") || utf8::ascii_equal_ignoring_case(base.substr(0, 3), "LPT");
}

bool has_reserved_character(std::string_view component)
{
    constexpr std::string_view reserved = "<>:\"|?*";
    return std::any_of(component.begin(), component.end(), [&](char c) {
        // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed and
        // count as control characters.
        return static_cast<unsigned char>(c) < 0x20 || reserved.find(c) != std::string_view::npos;
    });
}

Result<> check_component(std::string_view component)
{
    if (component == "..")
        return failure("archive entry leads out of the folder: " + std::string(component));
    // Has to come before the trailing-dot test, which would refuse it.
    if (component == ".")
        return {};
    if (has_reserved_character(component))
        return failure("archive entry name has a character reserved on Windows: " + std::string(component));
    if (component.back() == '.' || component.back() == ' ')
        return failure("archive entry name ends in a dot or a space: " + std::string(component));
    if (is_device_name(component))
        return failure("archive entry name is reserved on Windows: " + std::string(component));
    return {};
}

}

Result<> check_entry_path(std::string_view path)
{
    if (is_absolute(path))
        return failure("archive entry has an absolute path: " + std::string(path));
    auto components = components_of(path);
    if (components.empty())
        return failure("archive entry has an empty name");
    for (auto component : components)
        TRY(check_component(component));
    return {};
}

Result<> check_link_target(std::string_view entry_path, std::string_view target)
{
    if (target.empty() || is_absolute(target))
        return failure("archive link points outside the folder: " + std::string(target));
    auto entry_components = components_of(entry_path);
    // The depth starts at the number of folders above the link: 2 for "a/b/link". The target
    // "../../x" then goes 1, 0, 1 and passes.
    auto depth = static_cast<long>(std::count_if(entry_components.begin(), entry_components.end(),
                     [](std::string_view component) { return component != "."; }))
        - 1;
    for (auto component : components_of(target)) {
        if (component == "..")
            --depth;
        else if (component != ".")
            ++depth;
        // Tested after each step, so a target that leaves the folder and comes back in is refused
        // too.
        if (depth < 0)
            return failure("archive link points outside the folder: " + std::string(target));
    }
    return {};
}

}
