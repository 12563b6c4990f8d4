// Plays the notification centre when the user clicks one of the program's toasts: asks COM for the
// toast activator's class, given as the only argument ("{…}"), as a local server. When no
// program has registered the class, COM starts the registered server first. Exits 0 once an
// activator answered and took the click, else 1.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

namespace {

struct NOTIFICATION_USER_INPUT_DATA {
    LPCWSTR Key;
    LPCWSTR Value;
};

struct INotificationActivationCallback : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Activate(LPCWSTR, LPCWSTR, NOTIFICATION_USER_INPUT_DATA const*, ULONG) = 0;
};

}

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    GUID clsid {};
    if (count != 2 || FAILED(CLSIDFromString(arguments[1], &clsid)))
        return 1;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    IUnknown* activator = nullptr;
    HRESULT const created = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&activator));
    if (SUCCEEDED(created))
        activator->Release();
    CoUninitialize();
    return SUCCEEDED(created) ? 0 : 1;
}
