// Starts a file the way the updater starts an installer: ShellExecuteW with the verb "open", no
// owner window, no working folder, SW_SHOW. The file and the whole parameter string come from the
// environment (VELKA_SHELL_EXECUTE_FILE, VELKA_SHELL_EXECUTE_PARAMETERS, UTF-8) so that they reach
// it byte for byte, with no command-line quoting in between. Exits 0 when ShellExecuteW answers
// more than 32, else 1.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::wstring environment_text(wchar_t const* name)
{
    std::wstring text(32768, L'\0');
    DWORD length = GetEnvironmentVariableW(name, text.data(), static_cast<DWORD>(text.size()));
    text.resize(length < text.size() ? length : 0);
    return text;
}

}

int main()
{
    std::wstring file = environment_text(L"VELKA_SHELL_EXECUTE_FILE");
    std::wstring parameters = environment_text(L"VELKA_SHELL_EXECUTE_PARAMETERS");
    auto answer = reinterpret_cast<std::intptr_t>(
        ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), nullptr, SW_SHOW));
    std::printf("%lld\n", static_cast<long long>(answer));
    return answer > 32 ? 0 : 1;
}
