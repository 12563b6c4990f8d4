// Plays a foreign process that sends a WM_COPYDATA to the first instance's message window, found
// by its class and title as a later launch finds it. Arguments: the application identifier, dwData
// (a number, 0x for hexadecimal, as wide as ULONG_PTR) and the payload's size in bytes (the bytes
// are 'a'). Prints the answer; exits 0 when the message was delivered, 1 when the sending failed
// (with the system's error on standard error) and 3 when there is no such window.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    std::wstring const app_id = argv[1];
    HWND window = FindWindowW((app_id + L"-sic").c_str(), (app_id + L"-siw").c_str());
    if (!window)
        return 3;
    std::vector<char> payload(std::wcstoull(argv[3], nullptr, 0), 'a');
    COPYDATASTRUCT data {};
    data.dwData = static_cast<ULONG_PTR>(std::wcstoull(argv[2], nullptr, 0));
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.data();
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10'000, &answer)) {
        std::fprintf(stderr, "%lu\n", GetLastError());
        return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(answer));
    return 0;
}
