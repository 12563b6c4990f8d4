#include "platform/windows/shell_execute.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>

namespace velka::platform::windows_backend {

static bool is_existing_folder(std::wstring const& path)
{
    DWORD const attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit too, so a missing path must
    // be ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

Result<> open_address(std::string const& address, std::optional<std::string> const& program)
{
    // The structure below keeps bare pointers into these strings, so they must live until the
    // shell call returns.
    std::wstring const wide_address = widen(address);
    std::wstring const wide_program = program ? widen(*program) : std::wstring();
    SHELLEXECUTEINFOW info { .cbSize = sizeof(SHELLEXECUTEINFOW) };
    // No dialog of the system's when nothing can open the address: the callers show no failure.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.nShow = SW_SHOWNORMAL;
    if (program) {
        info.lpFile = wide_program.c_str();
        info.lpParameters = wide_address.c_str();
    } else {
        // Without a program the address itself is the file to open, and the shell picks the
        // handler. A folder gets the explore verb and the folder class named outright.
        info.lpFile = wide_address.c_str();
        if (is_existing_folder(wide_address)) {
            info.lpVerb = L"explore";
            // The class is read only with its mask flag.
            info.fMask |= SEE_MASK_CLASSNAME;
            info.lpClass = L"folder";
        }
    }
    if (!ShellExecuteExW(&info))
        return system_failure("cannot open " + address, GetLastError());
    return {};
}

Result<> start_program(std::string const& file, std::string const& parameters)
{
    std::wstring const wide_file = widen(file);
    std::wstring const wide_parameters = widen(parameters);
    // The returned HINSTANCE is no real handle, only a number to compare.
    auto const result = reinterpret_cast<std::intptr_t>(
        ShellExecuteW(nullptr, L"open", wide_file.c_str(), wide_parameters.c_str(), nullptr, SW_SHOW));
    // Values above 32 mean success; the others are the documented error codes.
    if (result > 32)
        return {};
    return failure("cannot start the installer " + file + ": ShellExecuteW returned " + std::to_string(result));
}

}
