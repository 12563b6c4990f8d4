// Stands in for velka.exe in the installers that the tests build while the Windows backend is not
// part of the build: it carries the program's resources and, when VELKA_STAND_IN_RECORD names a
// file, writes there the installer kind recorded in it and then its arguments, one per line, in
// UTF-8, as the program would receive them.
#include "config/build_settings.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(wchar_t const* text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

}

int main()
{
    wchar_t record_path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"VELKA_STAND_IN_RECORD", record_path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 0;
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string text = std::string("kind=") + velka::build::package_kind + "\n";
    for (int i = 1; i < count; ++i)
        text += utf8(arguments[i]) + "\n";
    LocalFree(arguments);
    // Written whole under a temporary name and then renamed, so a reader never sees half of it.
    std::wstring temporary = std::wstring(record_path) + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(file);
    if (!ok || !MoveFileExW(temporary.c_str(), record_path, MOVEFILE_REPLACE_EXISTING))
        return 1;
    return 0;
}
