/*
 * Finds the path of the running executable and splits the process's command line into arguments.
 */
#include "platform/process_info.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace velka::platform {

// Long paths (\\?\ prefixes, long-path-aware systems) go beyond MAX_PATH; 32767 is the most a
// Windows path can hold.
static constexpr DWORD longest_path = 32768;

std::optional<std::filesystem::path> executable_path()
{
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        DWORD const length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::nullopt;
        // A path that does not fit is cut off and reported with the full buffer size, so only a
        // smaller length is complete. The buffer then doubles, 260, 520, 1040 and so on, up to the
        // limit.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= longest_path)
            return std::nullopt;
        buffer.resize(std::min<std::size_t>(buffer.size() * 2, longest_path));
    }
}

std::vector<std::string> command_line_arguments()
{
    return windows_backend::split_command_line(GetCommandLineW());
}

}
