/*
 * Reads the running program's path and arguments from Linux's /proc, without needing anything from
 * main.
 */
#include "platform/process_info.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace velka::platform {

std::optional<std::filesystem::path> executable_path()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return path;
}

std::vector<std::string> command_line_arguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // Each argument ends in a zero byte, so "a\0\0b\0" gives "a", an empty argument and "b". An
    // unreadable file gives an empty list.
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

}
